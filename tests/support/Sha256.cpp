// The tests hash what they read back with engine-probe's SHA-256, so that there is one
// implementation to trust; its own checks run with the probe's tests.
#include "tools/engine-probe/Sha256.cpp"
