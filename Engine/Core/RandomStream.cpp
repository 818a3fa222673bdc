#include "Engine/Core/RandomStream.h"

RandomStream& PresentationRandom() {
    static RandomStream stream;
    return stream;
}
