#include "Engine/Particle/ParticleManager.h"

ParticleManager g_Particles;
