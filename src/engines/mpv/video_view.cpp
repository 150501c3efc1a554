#include "video_view.h"

#include <mpv/render_gl.h>

#include <QMetaObject>
#include <QOpenGLContext>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

VideoView::VideoView(mpv_handle *mpv, QWidget *parent) : QOpenGLWidget(parent), m_mpv(mpv)
{
    setObjectName(QStringLiteral("picture"));
}

VideoView::~VideoView()
{
    // The order mpv needs: our context current, render context freed, then mpv may go.
    if (m_render) {
        makeCurrent();
        mpv_render_context_free(m_render);
        m_render = nullptr;
        doneCurrent();
    }
}

void VideoView::initializeGL()
{
    mpv_opengl_init_params gl{&procAddress, nullptr};
    const char *api = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(api)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
        m_render = nullptr;
        return; // no picture; the sound still plays
    }
    mpv_render_context_set_update_callback(m_render, &VideoView::onUpdate, this);
    emit ready();
}

void VideoView::paintGL()
{
    if (!m_render)
        return;
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio),
                       0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

void VideoView::onUpdate(void *context)
{
    // An mpv thread: no render call here, just a queued hop to the GUI thread.
    QMetaObject::invokeMethod(static_cast<VideoView *>(context), &VideoView::takeFrame,
                              Qt::QueuedConnection);
}

void VideoView::takeFrame()
{
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        update();
}
