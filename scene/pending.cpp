// Objects of this folder that other modules use before their modules exist.
#include "scene/movie.h"

// The movie object; nothing loads a movie until the movie module exists.
KZV_DATA Movie{};
