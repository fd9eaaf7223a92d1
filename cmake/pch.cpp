// Holds the shared precompiled headers of cmake/precompiled.cmake; compiles to nothing.
