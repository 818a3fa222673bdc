#include "Engine/Land/LandFiles.h"

#include "Include/FileIO_PSX2.h"

int Landscape::ReadLayers(RsrcFile* file, unsigned int) { return ReadLayersFrom<File>(file); }
