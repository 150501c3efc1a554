// sonfel-libmpv-deps: needs libmpv and does nothing. The radio starts it with
// LD_TRACE_LOADED_OBJECTS=1, where the dynamic loader only lists where it finds libmpv and every
// library below it (or that it finds none) and exits: the answer libmpv's own opening would
// give, in a tenth of its time, because nothing is relocated or initialised.
int main()
{
    return 0;
}
