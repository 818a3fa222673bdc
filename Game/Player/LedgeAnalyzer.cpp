#include "Game/Player/LedgeAnalyzer.h"

bool LedgeAnalyzer::CheckForGrabLedge(Object*, Object*, const VECTOR3D&) { return false; }
