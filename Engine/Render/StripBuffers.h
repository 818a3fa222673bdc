// The strip buffers a vertex-buffer mesh keeps per render group (three optional per-slot arrays
// per strip mesh, and the group's absolute vertex indices) are the model code's records; the
// renderer reaches them by this name.
#pragma once

#include "Engine/Model/VBMesh.h"
