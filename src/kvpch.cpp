// The one translation unit of the precompiled-header target: every library compiles against the
// header this target precompiles, so it is built once instead of once per library.
