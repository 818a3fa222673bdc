#include "Engine/Sound/MovieDataBase.h"

MovieDataBase g_Moviedb;
