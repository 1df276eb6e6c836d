// Pointer pipeline code calling a board communication function it declared
// by hand: no include is needed, and in the one static core it links. Linked
// with the pointer layer's objects alone, the call stays undefined.

int COM_GetEMIRBoardVariant();

int LayerProbeHandDeclaredBoard()
{
    return COM_GetEMIRBoardVariant();
}
