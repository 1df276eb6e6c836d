// Plain stand-ins for what the pointer layer needs and that is not built
// yet. The real definition clashes with its stand-in at link time: delete
// the stand-in when it lands.
