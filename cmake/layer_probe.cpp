// Built by the layer checks of the test suite: includes the one header that
// TAVIMO_PROBE_HEADER names, with the include folders of one layer.
#include TAVIMO_PROBE_HEADER
