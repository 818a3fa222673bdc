#include "Include/FileIO_PSX2.h"
#include "Include/RsrcFileWrite.h"

template class RsrcFileBase<File>;
