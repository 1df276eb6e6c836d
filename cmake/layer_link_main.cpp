// The entry point of the layer link checks: they are linked, never run. The
// objects of the layers under check are linked in whole, so every symbol they
// use must be defined by them or by their packages.
int main()
{
    return 0;
}
