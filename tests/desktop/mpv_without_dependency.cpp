// A libmpv.so.2 with the client API's entry points that needs a library the dynamic loader
// cannot find: libmpv installed without everything below it.
extern "C" {
int sonfel_absent_dependency();

int mpv_client_api_version()
{
    return sonfel_absent_dependency();
}
void *mpv_create()
{
    return nullptr;
}
int mpv_initialize(void *)
{
    return -1;
}
}
