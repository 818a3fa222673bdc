// WaveformDataBase, the cache of waveforms, is declared with the unit it holds.
#pragma once

#include "Engine/Data/Waveform.h"
