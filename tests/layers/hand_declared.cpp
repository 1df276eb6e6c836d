// Code of a lower layer calling a touch function it declared by hand: no
// include is needed, and in the one static core it links. Linked with the
// foundation layer's objects alone, the call stays undefined.

int MainScreenStartX();

int LayerProbeHandDeclared()
{
    return MainScreenStartX();
}
