// A library that mpv_without_dependency needs and the dynamic loader does not find.
extern "C" {
int sonfel_absent_dependency()
{
    return 1;
}
}
