#include "picture_renderer.h"

#include "mpv_library.h"

#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include <cstdlib>

namespace {

// Mesa's software OpenGL starts a rasterising thread per CPU and wakes all of them for every
// frame; a picture this size needs four (measured, 15 CPUs: the video window's CPU -22 %, same
// frames). Set at program load, before any thread can read the environment; a value the user
// set is kept, and a GPU driver ignores it.
[[maybe_unused]] const bool softwareGlThreadsSet = [] {
    setenv("LP_NUM_THREADS", "4", 0);
    return true;
}();

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

PictureRenderer::PictureRenderer(QWindow *window, QOffscreenSurface *spare)
    : m_window(window), m_spare(spare)
{
}

PictureRenderer::~PictureRenderer() = default; // finish() has freed everything on its thread

bool PictureRenderer::makeContext()
{
    if (m_context)
        return true;
    auto *context = new QOpenGLContext(this);
    context->setFormat(m_spare->format());
    if (!context->create()) {
        delete context;
        return false; // no picture; the sound still plays
    }
    m_context = context;
    return true;
}

void PictureRenderer::attach(mpv_handle *handle)
{
    if (m_render || !handle || !makeContext() || !m_context->makeCurrent(m_spare))
        return;
    mpv_opengl_init_params gl{&procAddress, nullptr};
    const char *api = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(api)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (libmpv().render_context_create(&m_render, handle, params) < 0)
        m_render = nullptr;
    m_context->doneCurrent();
    if (!m_render)
        return;
    libmpv().render_context_set_update_callback(m_render, &PictureRenderer::onUpdate, this);
    emit ready();
}

void PictureRenderer::setTarget(bool exposed, QSize pixels)
{
    m_exposed = exposed && m_window;
    m_pixels = pixels;
    if (m_exposed)
        draw(); // the last frame again, or black before the first
}

void PictureRenderer::setWindow(QWindow *window)
{
    if (m_context && QOpenGLContext::currentContext() == m_context)
        m_context->doneCurrent(); // nothing may stay bound to a surface about to go
    m_window = window;
    m_exposed = false; // until the window is exposed again
}

void PictureRenderer::finish()
{
    setWindow(nullptr);
    if (m_render && m_context && m_context->makeCurrent(m_spare)) {
        libmpv().render_context_free(m_render); // waits for mpv's video output to close
        m_context->doneCurrent();
    }
    m_render = nullptr;
    delete m_context;
    m_context = nullptr;
}

void PictureRenderer::onUpdate(void *renderer)
{
    // One of mpv's threads: no render call here. One queued frame is enough however many
    // updates arrive before it is taken.
    auto *self = static_cast<PictureRenderer *>(renderer);
    if (!self->m_frameQueued.exchange(true))
        QMetaObject::invokeMethod(self, &PictureRenderer::takeFrame, Qt::QueuedConnection);
}

void PictureRenderer::takeFrame()
{
    m_frameQueued = false;
    if (!m_render || !(libmpv().render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        return;
    if (m_exposed)
        draw();
    else
        drawUnseen();
}

void PictureRenderer::draw()
{
    if (!makeContext() || !m_context->makeCurrent(m_window))
        return;
    if (m_render) {
        mpv_opengl_fbo fbo{int(m_context->defaultFramebufferObject()), m_pixels.width(),
                           m_pixels.height(), 0};
        int flipY = 1;
        // mpv may wait for the frame's moment on our own thread, never on the GUI thread.
        int waitForFrameTime = thread() == QCoreApplication::instance()->thread() ? 0 : 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &waitForFrameTime},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        libmpv().render_context_render(m_render, params);
    } else {
        QOpenGLFunctions *gl = m_context->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    m_context->swapBuffers(m_window);
    if (m_render)
        libmpv().render_context_report_swap(m_render);
}

void PictureRenderer::drawUnseen()
{
    // mpv counts the frame as shown and goes on to the next at the stream's pace.
    if (!m_context->makeCurrent(m_spare))
        return;
    int skip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    libmpv().render_context_render(m_render, params);
    m_context->doneCurrent();
}
