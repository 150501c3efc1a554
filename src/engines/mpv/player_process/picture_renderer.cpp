#include "picture_renderer.h"

#include "mpv_library.h"

#include <mpv/render.h>

#include <QMetaObject>

#include <cstdlib>

namespace {

// mpv converts fastest into rows that start on 64-byte boundaries.
constexpr qsizetype RowAlignment = 64;

QImage alignedImage(QSize pixels)
{
    const qsizetype stride =
        (qsizetype(pixels.width()) * 4 + RowAlignment - 1) / RowAlignment * RowAlignment;
    void *bits = std::aligned_alloc(RowAlignment, size_t(stride) * size_t(pixels.height()));
    if (!bits)
        return {};
    // "bgr0" in memory is B, G, R, unused: QImage's RGB32 on a little-endian machine, whose
    // fourth byte Qt does not read as alpha.
    return QImage(static_cast<uchar *>(bits), pixels.width(), pixels.height(), stride,
                  QImage::Format_RGB32, &std::free, bits);
}

} // namespace

PictureRenderer::~PictureRenderer() = default; // finish() has freed everything on its thread

void PictureRenderer::attach(mpv_handle *handle)
{
    if (m_render || !handle)
        return;
    const char *api = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(api)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (libmpv().render_context_create(&m_render, handle, params) < 0) {
        m_render = nullptr;
        return; // no picture; the sound still plays
    }
    libmpv().render_context_set_update_callback(m_render, &PictureRenderer::onUpdate, this);
    emit ready();
}

void PictureRenderer::setTarget(bool shown, QSize pixels, qreal pixelRatio)
{
    m_shown = shown;
    m_pixels = pixels;
    m_pixelRatio = pixelRatio;
    if (m_shown)
        draw(); // the last frame again at the new size, or black before the first
}

void PictureRenderer::setCurrent(bool current, quint64 generation)
{
    m_current = current;
    m_fresh = false;
    m_generation = generation;
}

void PictureRenderer::finish()
{
    if (m_render)
        libmpv().render_context_free(m_render); // waits for mpv's video output to close
    m_render = nullptr;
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
    m_fresh = m_current;
    // A picture with no pixels (its element squeezed to nothing) takes its frames unseen too:
    // mpv's output would otherwise wait for each one; so is a frame of no current load.
    if (m_shown && !m_pixels.isEmpty() && m_fresh)
        draw();
    else
        drawUnseen();
}

QImage &PictureRenderer::canvas()
{
    // Two images take turns: the view shows one while the other is drawn. One the view still
    // holds is never drawn into; it is replaced, as is one of an old size.
    for (QImage &image : m_canvases)
        if (image.size() == m_pixels && image.isDetached())
            return image;
    const bool firstFree = m_canvases[0].isNull() || m_canvases[0].isDetached();
    QImage &spare = firstFree ? m_canvases[0] : m_canvases[1];
    spare = alignedImage(m_pixels);
    return spare;
}

void PictureRenderer::draw()
{
    if (!m_render || m_pixels.isEmpty() || !m_fresh)
        return;
    QImage &image = canvas();
    if (image.isNull()) {
        drawUnseen(); // no memory for the picture: the frame is still taken
        return;
    }
    image.setDevicePixelRatio(m_pixelRatio);
    // canvas() gave an image only this renderer holds: bits() does not copy it.
    int size[2] = {image.width(), image.height()};
    const char *format = "bgr0";
    size_t stride = size_t(image.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (libmpv().render_context_render(m_render, params) < 0) {
        drawUnseen();
        return;
    }
    emit frameDrawn(image, m_generation);
}

void PictureRenderer::drawUnseen()
{
    // mpv counts the frame as shown and goes on to the next at the stream's pace.
    int skip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    libmpv().render_context_render(m_render, params);
}
