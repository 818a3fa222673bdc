#include "Engine/Core/QFLInterface.h"

QFLInterface* pQFL = nullptr;
