/*
 * Draws the World's interface by first writing each frame down as a list of simple operations and
 * then playing that list to the SDL renderer. Prepare walks the object tree, records operations
 * through the Draw and Fill methods, and tells whether the list differs from the one last shown.
 * Render replays it, taking an unchanged beginning from a cached layer texture where that pays,
 * and then swaps the two frames. Textures for sprites and texts are cached across frames and
 * evicted from Prepare after long disuse. Since frames are compared by their operations, whatever
 * affects the picture has to be recorded in one.
 */
#include "platform/sdl/ui_drawer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/animator.h"
#include "engine/button.h"
#include "engine/camera.h"
#include "engine/canvas_group.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/rect_transform.h"
#include "engine/slider.h"
#include "engine/text.h"
#include "engine/toggle.h"
#include "engine/world.h"
#include "platform/sdl/font_library.h"

namespace platform::sdl {
namespace {

using engine::Color;
using engine::Rect;
using engine::Vec2;

constexpr int CIRCLE_SIZE = 128;
constexpr float ROUNDED_RADIUS = 14;  // canvas units
// Counted in prepared frames. Evict runs on every 60th, so an entry is dropped when it has gone
// unused for 181 to 240 of them.
constexpr std::uint64_t KEEP_UNUSED_FRAMES = 180;

Uint8 Byte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

SDL_Color ToSdl(Color c) {
    return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
}

SDL_FRect ToSdl(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

SDL_FRect ToFRect(const SDL_Rect& r) {
    return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
            static_cast<float>(r.h)};
}

bool Same(const SDL_Color& a, const SDL_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
bool Same(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
bool Same(const SDL_FRect& a, const SDL_FRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
bool Same(const SDL_Vertex& a, const SDL_Vertex& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && Same(a.color, b.color) &&
           a.tex_coord.x == b.tex_coord.x && a.tex_coord.y == b.tex_coord.y;
}

// Starts fast and slows towards the end: a quarter of the way gives 0.4375, halfway gives 0.75.
// Times outside 0 to 1 hold the end values.
float EaseOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1 - (1 - t) * (1 - t);
}

}  // namespace

// One recorded drawing step, holding all the renderer needs to repeat it later. A field that
// changes the picture must also be compared in SameOp, or a change in it would go unnoticed and
// the old picture would stay on screen.
struct UiDrawer::Op {
    enum class Kind : std::uint8_t { Clear, Fill, Copy, Geometry };
    Kind kind = Kind::Fill;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    bool hasSrc = false;
    bool clipped = false;
    SDL_Color color{255, 255, 255, 255};  // fill colour, or the texture's colour and alpha
    Tex tex;
    SDL_Rect src{0, 0, 0, 0};
    SDL_FRect dst{0, 0, 0, 0};  // for geometry, the box around it
    SDL_Rect clip{0, 0, 0, 0};
    // Positions in the frame's shared arrays, not pointers: the arrays move as they grow, and the
    // whole frame is copied when the layer is updated.
    std::uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
};

struct UiDrawer::Frame {
    std::vector<Op> ops;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    int width = 0;
    int height = 0;
    // While it is written down: the clip rectangle operations get.
    bool clipping = false;
    SDL_Rect clip{0, 0, 0, 0};

    // Clearing keeps the vectors' capacity, so frames of similar size reuse their memory.
    void Reset(int w, int h) {
        ops.clear();
        vertices.clear();
        indices.clear();
        width = w;
        height = h;
        clipping = false;
    }
    bool SameSize(const Frame& o) const { return width == o.width && height == o.height; }
};

// Two operations are the same when they would draw the same pixels from the same state. Textures
// are compared by id because SDL may give a new texture the address of a destroyed one, while ids
// are not handed out twice. Source and clip rectangles count only when in use.
bool UiDrawer::SameOp(const Frame& a, std::size_t i, const Frame& b, std::size_t j) {
    const Op& x = a.ops[i];
    const Op& y = b.ops[j];
    if (x.kind != y.kind || x.blend != y.blend || x.hasSrc != y.hasSrc || x.clipped != y.clipped ||
        !Same(x.color, y.color) || x.tex.id != y.tex.id || !Same(x.dst, y.dst))
        return false;
    if (x.hasSrc && !Same(x.src, y.src)) return false;
    if (x.clipped && !Same(x.clip, y.clip)) return false;
    if (x.kind != Op::Kind::Geometry) return true;
    if (x.vertexCount != y.vertexCount || x.indexCount != y.indexCount) return false;
    // Vertices and indices are compared by content, each from its own operation's start, so a
    // shape still matches when earlier shapes have moved it within the arrays.
    for (std::uint32_t k = 0; k < x.vertexCount; ++k)
        if (!Same(a.vertices[x.firstVertex + k], b.vertices[y.firstVertex + k])) return false;
    return std::equal(a.indices.begin() + x.firstIndex,
                      a.indices.begin() + x.firstIndex + x.indexCount,
                      b.indices.begin() + y.firstIndex);
}

// Counts how many operations the two frames share from the start, up to the limit. Order matters
// because later operations cover earlier ones, so the count stops at the first difference. Frames
// of different sizes share nothing.
std::size_t UiDrawer::CommonPrefix(const Frame& a, const Frame& b, std::size_t limit) {
    if (!a.SameSize(b)) return 0;
    limit = std::min({limit, a.ops.size(), b.ops.size()});
    std::size_t n = 0;
    while (n < limit && SameOp(a, n, b, n)) ++n;
    return n;
}

// Fades in while growing from 90% to full size: at t = 0.5 the eased value is 0.75, which gives
// alpha 0.75 and scale 0.975.
UiDrawer::Look UiDrawer::ShowLook(float t) {
    const float e = EaseOut(t);
    return {e, 0.9f + 0.1f * e};
}

// The reverse of ShowLook, with the same easing: at t = 0.5 alpha is 0.25 and scale 0.925.
UiDrawer::Look UiDrawer::HideLook(float t) {
    const float e = EaseOut(t);
    return {1 - e, 1 - 0.1f * e};
}

UiDrawer::UiDrawer(SDL_Renderer* renderer, FontLibrary& fonts)
    : _renderer(renderer),
      _fonts(fonts),
      _next(std::make_unique<Frame>()),
      _shown(std::make_unique<Frame>()),
      _layerFrame(std::make_unique<Frame>()) {
    // One anti-aliased disc serves the ellipses and the corners of rounded rectangles.
    std::vector<std::uint32_t> pixels(CIRCLE_SIZE * CIRCLE_SIZE);
    const float r = CIRCLE_SIZE / 2.0f;
    for (int y = 0; y < CIRCLE_SIZE; ++y)
        for (int x = 0; x < CIRCLE_SIZE; ++x) {
            // Measured from the pixel's centre, alpha falls from full to none over the last pixel
            // of the radius: a distance of 63 gives 255, 63.5 gives 128 and 64 gives 0. The disc
            // is white so that a colour modulation can give it any tint.
            const float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            const auto a =
                static_cast<std::uint32_t>(std::lround(std::clamp(r - d, 0.0f, 1.0f) * 255));
            // Written as bytes in memory order, which is what RGBA32 means on either endianness.
            const std::uint8_t bytes[4] = {255, 255, 255, static_cast<std::uint8_t>(a)};
            std::memcpy(&pixels[y * CIRCLE_SIZE + x], bytes, 4);
        }
    SDL_Texture* circle = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                            SDL_TEXTUREACCESS_STATIC, CIRCLE_SIZE, CIRCLE_SIZE);
    if (circle) {
        SDL_UpdateTexture(circle, nullptr, pixels.data(), CIRCLE_SIZE * 4);
        SDL_SetTextureBlendMode(circle, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(circle, SDL_ScaleModeLinear);
        _circle = {circle, _nextTextureId++};
    }
}

UiDrawer::~UiDrawer() {
    for (auto& [key, e] : _sprites) SDL_DestroyTexture(e.tex.texture);
    for (auto& [key, e] : _texts) SDL_DestroyTexture(e.tex.texture);
    if (_circle.texture) SDL_DestroyTexture(_circle.texture);
    if (_layer) SDL_DestroyTexture(_layer);
}

void UiDrawer::Draw(engine::World& world) {
    Prepare(world);
    Render();
}

// Records the coming frame without drawing it. The result is true when nothing has been shown yet
// or when the new list differs from the shown one in length or content; on false the caller can
// leave the screen alone. Calling it again before Render simply replaces the recorded frame.
bool UiDrawer::Prepare(engine::World& world) {
    ++_frame;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    _view = ComputeView(w, h, engine::Camera::Main(world).OrthographicSize());
    _next->Reset(w, h);
    Op clear;
    clear.kind = Op::Kind::Clear;
    clear.blend = SDL_BLENDMODE_NONE;
    clear.color = {12, 14, 16, 255};
    clear.dst = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    // The clear comes first in each frame, so a layer built from the first operations starts from
    // a fully painted background.
    Emit(clear);

    const Xf xf{_view.scale, _view.offsetX, _view.offsetY};
    const auto roots = world.RootsInDrawOrder();
    for (auto* root : roots) DrawObject(root, xf, 1);
    // Runs after the walk, when everything in this frame carries the current frame number, so
    // disuse alone cannot remove a texture the frame is about to draw.
    if (_frame % 60 == 0) Evict();
    _prepared = true;
    const std::size_t n = _next->ops.size();
    return !_shownValid || n != _shown->ops.size() || CommonPrefix(*_next, *_shown, n) != n;
}

// Plays the recorded frame to the output in two parts, the beginning from the layer and the rest
// operation by operation. Afterwards the frame becomes the shown one, which the next Prepare
// compares against.
void UiDrawer::Render() {
    // Nothing prepared since the last render: that frame again.
    if (!_prepared) std::swap(_next, _shown);
    _prepared = false;
    const Frame& f = *_next;
    const std::size_t n = f.ops.size();
    _stats = {n, 0, 0};
    std::size_t start = 0;
    // Three counts decide the split: usable is what the layer already holds correctly, stable is
    // what has not changed since the last frame, and keep is what the layer will hold after this
    // one. With 40 usable and 60 stable, operations 40 to 59 are added to the layer and drawing
    // resumes at 60.
    if (_layerCache && n > 0) {
        // The layer serves when the frame begins with everything it holds.
        const std::size_t usable =
            _layer && _layerOps > 0 && CommonPrefix(f, *_layerFrame, _layerOps) == _layerOps
                ? _layerOps
                : 0;
        // What stayed the same since the last frame is likely to stay a while longer.
        const std::size_t stable = CommonPrefix(f, *_shown, n);
        std::size_t keep = usable;
        if (stable > usable) {
            // Growing the layer costs nothing more than drawing those operations on the output.
            // A new one costs a copy of the whole output on every frame, worth it only over
            // operations that cover at least half of it.
            double area = 0;
            // Starts at 1 to leave out the clear, which would cover the whole output by itself.
            // Overlapping operations are added up, so the sum measures the pixels painted: at 1280
            // x 720 it has to reach 460800.
            for (std::size_t i = 1; i < stable; ++i) area += f.ops[i].dst.w * f.ops[i].dst.h;
            if (usable > 0 || area >= 0.5 * f.width * f.height) keep = stable;
        }
        if (keep > 0 && EnsureLayer(f.width, f.height)) {
            if (keep > usable) {
                SDL_SetRenderTarget(_renderer, _layer);
                // With usable at 0 this begins with the clear and repaints the layer completely;
                // otherwise it paints on top of what is there, which is right because the earlier
                // operations are identical.
                Execute(f, usable, keep);
                SDL_SetRenderTarget(_renderer, nullptr);
                *_layerFrame = f;
                // The layer frame is a copy of the complete list, but only its first _layerOps
                // operations are in the texture.
                _layerOps = keep;
                _stats.drawn += keep - usable;
            }
            SDL_RenderCopy(_renderer, _layer, nullptr, nullptr);
            _stats.fromLayer = usable;
            start = keep;
        }
    }
    Execute(f, start, n);
    _stats.drawn += n - start;
    std::swap(_next, _shown);
    _shownValid = true;
}

// Forgets the layer and what it held. With the count at 0 Render finds nothing usable and has to
// build the layer again before copying from it.
void UiDrawer::DropLayer() {
    if (_layer) SDL_DestroyTexture(_layer);
    _layer = nullptr;
    _layerW = _layerH = 0;
    _layerOps = 0;
    _layerFrame->Reset(0, 0);
}

void UiDrawer::SetLayerCache(bool on) {
    // Turning the cache off leaves the texture allocated. After turning it on again the old
    // contents are used only if the frame still begins with them.
    _layerCache = on;
}

// Makes sure a layer of exactly the output's size exists, keeping one that fits. False means the
// renderer cannot draw into textures or none could be made, and Render then draws the whole frame
// directly.
bool UiDrawer::EnsureLayer(int width, int height) {
    if (_layer && _layerW == width && _layerH == height) return true;
    DropLayer();
    if (width <= 0 || height <= 0 || !SDL_RenderTargetSupported(_renderer)) return false;
    // In the window's own pixel format the copy is a plain copy of memory on the software
    // renderer; any other format is converted pixel by pixel.
    SDL_Window* window = SDL_RenderGetWindow(_renderer);
    const Uint32 format =
        window ? SDL_GetWindowPixelFormat(window) : static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN);
    if (format != SDL_PIXELFORMAT_UNKNOWN)
        _layer = SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!_layer)
        _layer = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   width, height);
    // If the window's format was refused, ARGB8888 has been tried as well by now.
    if (!_layer) return false;
    // Copied one to one over everything below it.
    SDL_SetTextureBlendMode(_layer, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(_layer, SDL_ScaleModeNearest);
    _layerW = width;
    _layerH = height;
    return true;
}

// Adds an operation to the frame being recorded and stamps the current clip on it, so the drawing
// methods need not pass the clip along. What the caller put in the clip fields is overwritten.
void UiDrawer::Emit(const Op& op) {
    Frame& f = *_next;
    f.ops.push_back(op);
    f.ops.back().clipped = f.clipping;
    if (f.clipping) f.ops.back().clip = f.clip;
}

// Plays operations from up to, but not including, to on the current render target. It begins and
// ends without a clip rectangle, which the layer copy in Render relies on.
void UiDrawer::Execute(const Frame& f, std::size_t from, std::size_t to) {
    bool clipped = false;
    SDL_Rect clip{0, 0, 0, 0};
    SDL_RenderSetClipRect(_renderer, nullptr);
    for (std::size_t i = from; i < to; ++i) {
        const Op& op = f.ops[i];
        // The clip is set only when it differs from the previous operation's, which saves a
        // renderer call for each of a run of operations.
        if (op.clipped != clipped || (clipped && !Same(op.clip, clip))) {
            clipped = op.clipped;
            clip = op.clip;
            SDL_RenderSetClipRect(_renderer, clipped ? &clip : nullptr);
        }
        switch (op.kind) {
            case Op::Kind::Clear:
                SDL_SetRenderDrawBlendMode(_renderer, op.blend);
                SDL_SetRenderDrawColor(_renderer, op.color.r, op.color.g, op.color.b, op.color.a);
                SDL_RenderClear(_renderer);
                break;
            case Op::Kind::Fill:
                SDL_SetRenderDrawBlendMode(_renderer, op.blend);
                SDL_SetRenderDrawColor(_renderer, op.color.r, op.color.g, op.color.b, op.color.a);
                SDL_RenderFillRectF(_renderer, &op.dst);
                break;
            case Op::Kind::Copy:
                // Colour, alpha and blending belong to the texture, and one texture can serve many
                // operations, the disc above all. They are therefore set before each copy and
                // never assumed from the last one.
                SDL_SetTextureColorMod(op.tex.texture, op.color.r, op.color.g, op.color.b);
                SDL_SetTextureAlphaMod(op.tex.texture, op.color.a);
                SDL_SetTextureBlendMode(op.tex.texture, op.blend);
                SDL_RenderCopyF(_renderer, op.tex.texture, op.hasSrc ? &op.src : nullptr, &op.dst);
                break;
            case Op::Kind::Geometry:
                // The vertices carry the colour.
                SDL_SetRenderDrawBlendMode(_renderer, op.blend);
                if (op.tex.texture) {
                    SDL_SetTextureColorMod(op.tex.texture, 255, 255, 255);
                    SDL_SetTextureAlphaMod(op.tex.texture, 255);
                    SDL_SetTextureBlendMode(op.tex.texture, op.blend);
                }
                SDL_RenderGeometry(_renderer, op.tex.texture, f.vertices.data() + op.firstVertex,
                                   static_cast<int>(op.vertexCount),
                                   f.indices.data() + op.firstIndex,
                                   static_cast<int>(op.indexCount));
                break;
        }
    }
    if (clipped) SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

// Records an object, then its children on top of it. Scale and opacity pass down to the children,
// while a button's tint affects only images on the button's own object. An inactive or practically
// invisible object ends the walk for its whole subtree.
void UiDrawer::DrawObject(engine::GameObject* o, Xf xf, float alpha) {
    if (!o->ActiveInHierarchy()) return;
    if (auto* g = o->GetComponent<engine::CanvasGroup>(); g && g->Enabled()) alpha *= g->Alpha();
    if (alpha <= 0.001f) return;
    auto* rt = o->GetComponent<engine::RectTransform>();
    if (auto* anim = o->GetComponent<engine::Animator>(); anim && anim->Enabled() && rt) {
        const auto info = anim->GetCurrentAnimatorStateInfo(0);
        Look look;
        if (info.IsName("Show"))
            look = ShowLook(info.normalizedTime);
        else if (info.IsName("Hide"))
            look = HideLook(info.normalizedTime);
        if (look.scale != 1) {
            // Scale about the element's centre, in canvas units.
            const Vec2 c = rt->WorldRect().Center();
            // The offset makes up for the smaller scale so that the centre stays put. With scale
            // 1.5, look 0.9 and a centre at x = 640, the new scale puts it at 864 and the offset
            // adds 96, which gives the same 960 as before.
            xf = {xf.scale * look.scale, xf.dx + xf.scale * c.x * (1 - look.scale),
                  xf.dy + xf.scale * c.y * (1 - look.scale)};
        }
        alpha *= look.alpha;
        if (alpha <= 0.001f) return;
    }
    if (rt) {
        const Rect r = rt->WorldRect();
        Color tint{1, 1, 1, 1};
        if (auto* b = o->GetComponent<engine::Button>(); b && b->Enabled()) {
            if (!b->Interactable())
                tint = {0.78f, 0.78f, 0.78f, 0.55f};
            else if (b->Pressed())
                tint = {0.72f, 0.72f, 0.72f, 1};
        }
        // Components are drawn in their order on the object, so an input field leaves out its own
        // box only when an enabled image comes before it.
        bool hasImage = false;
        for (const auto& c : o->Components()) {
            if (!c->Enabled()) continue;
            if (auto* image = dynamic_cast<const engine::Image*>(c.get())) {
                hasImage = true;
                DrawImage(*image, r, xf, alpha, tint);
            } else if (auto* text = dynamic_cast<const engine::Text*>(c.get())) {
                DrawText(*text, r, rt->LossyScale().y, xf, alpha);
            } else if (auto* slider = dynamic_cast<const engine::Slider*>(c.get())) {
                DrawSlider(*slider, r, xf, alpha);
            } else if (auto* toggle = dynamic_cast<const engine::Toggle*>(c.get())) {
                DrawToggle(*toggle, r, xf, alpha);
            } else if (auto* field = dynamic_cast<const engine::InputField*>(c.get())) {
                DrawInputField(*field, hasImage, r, xf, alpha, o->GetWorld().TimeSinceStart());
            }
        }
    }
    const auto children = o->Children();
    for (auto* child : children) DrawObject(child, xf, alpha);
}

// Settles colour, texture and target rectangle, then picks one of three ways to draw: a radial fan
// for a partly filled image, a textured copy, or a plain shape when there is no usable texture.
void UiDrawer::DrawImage(const engine::Image& image, const Rect& r, const Xf& xf, float alpha,
                         Color tint) {
    Color c = !image.GetSprite() && image.EmptyColor() ? *image.EmptyColor() : image.GetColor();
    c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a * alpha};
    if (c.a <= 0.001f || r.width <= 0 || r.height <= 0) return;
    const bool filled = image.GetType() == engine::Image::Type::Filled;
    if (filled && image.FillAmount() <= 0) return;
    Rect s = xf.Apply(r);
    const engine::Sprite* sprite = image.GetSprite().get();
    bool opaque = false;
    const Tex tex = sprite ? TextureFor(*sprite, &opaque) : Tex{};
    Rect src{0, 0, 0, 0};
    if (tex.texture) {
        src = sprite->rect;
        if (src.width <= 0 || src.height <= 0)
            src = {0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height)};
        if (image.PreserveAspect() && src.height > 0) {
            const float aspect = src.width / src.height;
            // Fits the picture inside the rectangle and centres it. A 200 x 100 picture in 300 x
            // 100 is limited by height: it becomes 200 wide and moves right by 50.
            if (s.width / s.height > aspect) {
                const float w = s.height * aspect;
                s = {s.x + (s.width - w) / 2, s.y, w, s.height};
            } else {
                const float h = s.width / aspect;
                s = {s.x, s.y + (s.height - h) / 2, s.width, h};
            }
        }
    }
    const bool ellipse = !tex.texture && image.GetShape() == engine::Image::Shape::Ellipse;
    // A fill amount of 1 or more goes on to the ordinary drawing below, which gives the same full
    // picture without a fan.
    if (filled && image.FillAmount() < 1) {
        FillRadial(tex, src, tex.texture ? sprite->width : 0, tex.texture ? sprite->height : 0, s,
                   c, image.FillAmount(), image.FillClockwise(), ellipse);
        return;
    }
    if (tex.texture) {
        Op op;
        op.kind = Op::Kind::Copy;
        op.tex = tex;
        op.color = ToSdl(c);
        // Opaque pictures at full opacity are copied, not blended (the software renderer's
        // blending is what a full-screen background costs).
        op.blend = opaque && c.a >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        op.hasSrc = true;
        op.src = {static_cast<int>(src.x), static_cast<int>(src.y), static_cast<int>(src.width),
                  static_cast<int>(src.height)};
        op.dst = ToSdl(s);
        Emit(op);
        return;
    }
    switch (image.GetShape()) {
        case engine::Image::Shape::Rectangle:
            FillRect(s, c);
            break;
        case engine::Image::Shape::Rounded:
            FillRounded(s, ROUNDED_RADIUS * xf.scale, c);
            break;
        case engine::Image::Shape::Ellipse:
            FillEllipse(s, c);
            break;
    }
}

// Places a cached texture of the rendered text in its rectangle. The texture is white and the
// colour is applied when it is copied, so fading or recolouring a text does not render it again.
void UiDrawer::DrawText(const engine::Text& text, const Rect& r, float lossyScale, const Xf& xf,
                        float alpha) {
    if (text.GetText().empty()) return;
    Color c = text.GetColor();
    c.a *= alpha;
    if (c.a <= 0.001f) return;
    // Texts are rendered at the view's scale and only stretched by the show/hide scaling, so a
    // panel's texts are not rendered anew on every frame of its animation.
    const int px =
        std::max(1, static_cast<int>(std::lround(text.FontSize() * lossyScale * _view.scale)));
    const int wrap = text.Wrap() ? std::max(1, static_cast<int>(r.width * _view.scale)) : 0;
    const int align = static_cast<int>(text.Alignment());
    const TextTexture* t = TextureForText(text.GetText(), px, text.Bold(), wrap, align);
    if (!t) return;
    // What remains of the scale after rendering at the view's scale: 1 at rest, and 0.95 while a
    // panel is shown at 95%.
    const float k = xf.scale / _view.scale;
    const float w = t->width * k, h = t->height * k;
    const Rect s = xf.Apply(r);
    float x = s.x, y = s.y;
    switch (text.Alignment()) {
        case engine::Text::Align::Left:
            break;
        case engine::Text::Align::Center:
            x = s.x + (s.width - w) / 2;
            break;
        case engine::Text::Align::Right:
            x = s.x + s.width - w;
            break;
    }
    switch (text.VerticalAlignment()) {
        case engine::Text::VAlign::Top:
            break;
        case engine::Text::VAlign::Middle:
            y = s.y + (s.height - h) / 2;
            break;
        case engine::Text::VAlign::Bottom:
            y = s.y + s.height - h;
            break;
    }
    Op op;
    op.kind = Op::Kind::Copy;
    op.tex = t->tex;
    op.color = ToSdl(c);
    // Whole-pixel corners keep a text at rest sharp, since its texture is then copied one to one.
    op.dst = {std::round(x), std::round(y), w, h};
    Emit(op);
}

// Sizes follow the slider's height: at 40 pixels the track is 12 high and the knob 36 across. The
// knob's centre runs from one end of the track to the other, so half of it reaches past the
// rectangle at either end.
void UiDrawer::DrawSlider(const engine::Slider& slider, const Rect& r, const Xf& xf, float alpha) {
    const float a = alpha * (slider.Interactable() ? 1.0f : 0.5f);
    const Rect s = xf.Apply(r);
    const float t = std::clamp(slider.NormalizedValue(), 0.0f, 1.0f);
    const float th = std::max(2.0f, s.height * 0.3f);
    const float cy = s.y + s.height / 2;
    const float knob = s.height * 0.9f;
    FillRounded({s.x, cy - th / 2, s.width, th}, th / 2, {0.08f, 0.09f, 0.1f, 0.85f * a});
    if (t > 0) FillRounded({s.x, cy - th / 2, s.width * t, th}, th / 2, {0.96f, 0.74f, 0.2f, a});
    const float kx = s.x + s.width * t;
    FillEllipse({kx - knob / 2, cy - knob / 2, knob, knob}, {0.1f, 0.1f, 0.1f, 0.5f * a});
    // The white disc lies 2 pixels inside the dark one, which leaves a translucent rim around the
    // knob.
    FillEllipse({kx - knob / 2 + 2, cy - knob / 2 + 2, knob - 4, knob - 4}, {1, 1, 1, a});
}

void UiDrawer::DrawToggle(const engine::Toggle& toggle, const Rect& r, const Xf& xf, float alpha) {
    const float a = alpha * (toggle.Interactable() ? 1.0f : 0.5f);
    const Rect s = xf.Apply(r);
    // The box is at most 40 canvas units high and sits at the left edge, centred vertically,
    // leaving the rest of the rectangle empty.
    const float b = std::min(s.height, 40 * xf.scale);
    const Rect box{s.x, s.y + (s.height - b) / 2, b, b};
    const float edge = std::max(1.0f, b * 0.08f);
    FillRounded(box, b * 0.2f, {0.15f, 0.17f, 0.2f, a});
    FillRounded({box.x + edge, box.y + edge, b - 2 * edge, b - 2 * edge}, b * 0.16f, {1, 1, 1, a});
    if (!toggle.IsOn()) return;
    const Color check{0.1f, 0.55f, 0.25f, a};
    const Vec2 p0{box.x + b * 0.22f, box.y + b * 0.52f}, p1{box.x + b * 0.42f, box.y + b * 0.72f},
        p2{box.x + b * 0.8f, box.y + b * 0.28f};
    // The first stroke ends in a round joint at p1, which fills the notch between the two strokes
    // at the bend.
    ThickLine(p0, p1, b * 0.14f, check);
    ThickLine(p1, p2, b * 0.14f, check);
}

// Records the box, the text or placeholder, and the caret, the last two under a clip so that long
// text stays inside the box.
void UiDrawer::DrawInputField(const engine::InputField& field, bool hasImage, const Rect& r,
                              const Xf& xf, float alpha, double time) {
    const float a = alpha * (field.Interactable() ? 1.0f : 0.6f);
    const Rect s = xf.Apply(r);
    if (!hasImage) {
        const Color border =
            field.IsFocused() ? Color{0.96f, 0.74f, 0.2f, a} : Color{0.3f, 0.32f, 0.35f, a};
        FillRounded(s, 8 * xf.scale, border);
        FillRounded({s.x + 2, s.y + 2, s.width - 4, s.height - 4}, 7 * xf.scale,
                    {0.97f, 0.97f, 0.96f, a});
    }
    const float pad = 10 * xf.scale;
    // The letter size follows the field's height within limits: a field 40 units high gives 18
    // units, or 27 pixels at view scale 1.5.
    const int px = std::max(
        1, static_cast<int>(std::lround(std::clamp(r.height * 0.45f, 12.0f, 44.0f) * _view.scale)));
    const std::string shown = field.DisplayText();
    const bool placeholder = shown.empty();
    const std::string& line = placeholder ? field.Placeholder() : shown;
    const float k = xf.scale / _view.scale;
    const float inner = s.width - 2 * pad;
    float textEnd = s.x + pad;
    // Each operation emitted from here on is clipped until the flag is cleared at the end. A
    // return in between would leave the clip on for whatever is drawn next.
    _next->clipping = true;
    _next->clip = {static_cast<int>(s.x + pad / 2), static_cast<int>(s.y),
                   static_cast<int>(s.width - pad), static_cast<int>(s.height)};
    if (!line.empty()) {
        if (const TextTexture* t = TextureForText(line, px, false, 0, 0)) {
            const float w = t->width * k, h = t->height * k;
            // Keep the end of a long text (where the caret is) in sight.
            const float x = w > inner ? s.x + pad + inner - w : s.x + pad;
            const Color c =
                placeholder ? Color{0.5f, 0.52f, 0.55f, a} : Color{0.1f, 0.1f, 0.12f, a};
            Op op;
            op.kind = Op::Kind::Copy;
            op.tex = t->tex;
            op.color = ToSdl(c);
            op.dst = {std::round(x), std::round(s.y + (s.height - h) / 2), w, h};
            Emit(op);
            // A placeholder leaves the caret at the start, where typing will begin.
            if (!placeholder) textEnd = x + w;
        }
    }
    // The caret shows for the first half of each second. As it is an operation like the others,
    // its coming and going makes Prepare report a change even when nothing else moves.
    if (field.IsFocused() && std::fmod(time, 1.0) < 0.5) {
        const float ch = px * k * 1.1f;
        FillRect({std::round(textEnd + 1), s.y + (s.height - ch) / 2,
                  std::max(1.0f, 2 * k * _view.scale), ch},
                 {0.1f, 0.1f, 0.12f, a});
    }
    _next->clipping = false;
}

// --- primitives --------------------------------------------------------------------------------

void UiDrawer::FillRect(const Rect& s, Color c) {
    Op op;
    op.kind = Op::Kind::Fill;
    op.color = ToSdl(c);
    op.dst = ToSdl(s);
    Emit(op);
}

void UiDrawer::FillEllipse(const Rect& s, Color c) {
    // When the disc texture could not be created, ellipses fall back to rectangles, so controls
    // remain visible.
    if (!_circle.texture) return FillRect(s, c);
    Op op;
    op.kind = Op::Kind::Copy;
    op.tex = _circle;
    op.color = ToSdl(c);
    op.dst = ToSdl(s);
    Emit(op);
}

void UiDrawer::FillRounded(const Rect& s, float radius, Color c) {
    // Whole pixels, so that the pieces meet without seams or double-blended rows.
    const int x0 = static_cast<int>(std::lround(s.x)), y0 = static_cast<int>(std::lround(s.y));
    // The far edge is rounded, not the width: x = 10.4 and width 20.3 cover pixels 10 to 31, so
    // two shapes that share an edge also share its rounded position.
    const int x1 = static_cast<int>(std::lround(s.x + s.width)),
              y1 = static_cast<int>(std::lround(s.y + s.height));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    // The radius is held to half the shorter side, so opposite corners cannot overlap. At that
    // limit the ends become half circles, which the slider's track uses.
    const int rr = std::clamp(static_cast<int>(std::lround(radius)), 0, std::min(w, h) / 2);
    if (rr < 1 || !_circle.texture) return FillRect({s.x, s.y, s.width, s.height}, c);
    const SDL_Color k = ToSdl(c);
    // A full-height middle column and two side strips between the corners. For 100 x 40 with
    // radius 14 these are 72 x 40 and twice 14 x 12, with four 14 x 14 corners. Nothing overlaps,
    // so a translucent colour is blended once per pixel.
    const SDL_Rect middle[3] = {{x0 + rr, y0, w - 2 * rr, h},
                                {x0, y0 + rr, rr, h - 2 * rr},
                                {x1 - rr, y0 + rr, rr, h - 2 * rr}};
    for (const SDL_Rect& m : middle) {
        if (m.w <= 0 || m.h <= 0) continue;
        Op op;
        op.kind = Op::Kind::Fill;
        op.color = k;
        op.dst = ToFRect(m);
        Emit(op);
    }
    const int half = CIRCLE_SIZE / 2;
    // Each corner takes its own quarter of the disc, in the same order as the target rectangles
    // below.
    const SDL_Rect srcs[4] = {
        {0, 0, half, half}, {half, 0, half, half}, {0, half, half, half}, {half, half, half, half}};
    const SDL_Rect dsts[4] = {
        {x0, y0, rr, rr}, {x1 - rr, y0, rr, rr}, {x0, y1 - rr, rr, rr}, {x1 - rr, y1 - rr, rr, rr}};
    for (int i = 0; i < 4; ++i) {
        Op op;
        op.kind = Op::Kind::Copy;
        op.tex = _circle;
        op.color = k;
        op.hasSrc = true;
        op.src = srcs[i];
        op.dst = ToFRect(dsts[i]);
        Emit(op);
    }
}

void UiDrawer::FillRadial(Tex texture, const Rect& src, int texW, int texH, const Rect& s, Color c,
                          float amount, bool clockwise, bool ellipse) {
    // A fan from the centre, starting straight up and sweeping clockwise on screen (or the other
    // way), with its rim on the rectangle's edge (or on the ellipse).
    const int segments = std::max(3, static_cast<int>(std::ceil(amount * 72)));
    const float hw = s.width / 2, hh = s.height / 2;
    const Vec2 centre{s.x + hw, s.y + hh};
    const SDL_Color k = ToSdl(c);
    auto vertex = [&](Vec2 p) {
        SDL_Vertex v{};
        v.position = {p.x, p.y};
        v.color = k;
        if (texture.texture && texW > 0 && texH > 0) {
            const float u = (p.x - s.x) / s.width, w = (p.y - s.y) / s.height;
            // The source rectangle may be part of a larger picture, so coordinates are divided by
            // the whole picture's size to reach the 0 to 1 range of SDL_RenderGeometry.
            v.tex_coord = {(src.x + u * src.width) / texW, (src.y + w * src.height) / texH};
        }
        return v;
    };
    Frame& f = *_next;
    Op op;
    op.kind = Op::Kind::Geometry;
    op.tex = texture;
    op.dst = ToSdl(s);
    op.firstVertex = static_cast<std::uint32_t>(f.vertices.size());
    op.firstIndex = static_cast<std::uint32_t>(f.indices.size());
    auto& verts = f.vertices;
    verts.push_back(vertex(centre));
    const float sweep = amount * 2 * std::numbers::pi_v<float> * (clockwise ? 1 : -1);
    for (int i = 0; i <= segments; ++i) {
        // Screen y grows downwards, so minus a quarter turn points straight up and a positive
        // sweep goes clockwise.
        const float angle = -std::numbers::pi_v<float> / 2 + sweep * i / segments;
        const float cx = std::cos(angle), cy = std::sin(angle);
        float f = 1;
        if (!ellipse) {
            // Stretches the ray until it meets the nearer side of a square from -1 to 1, which hw
            // and hh then scale to the rectangle. At 45 degrees both factors are about 1.414 and
            // the point lands on the corner. The huge value stands for a ray parallel to a side,
            // which never meets it.
            const float fx = std::abs(cx) > 1e-6f ? 1 / std::abs(cx) : 1e9f;
            const float fy = std::abs(cy) > 1e-6f ? 1 / std::abs(cy) : 1e9f;
            f = std::min(fx, fy);
        }
        verts.push_back(vertex({centre.x + cx * f * hw, centre.y + cy * f * hh}));
    }
    for (int i = 1; i <= segments; ++i) {
        // Each triangle joins the centre, vertex 0 of this operation, to two neighbouring rim
        // points. Execute passes the vertex array from firstVertex on, so the numbers start at 0
        // for every fan.
        f.indices.push_back(0);
        f.indices.push_back(i);
        f.indices.push_back(i + 1);
    }
    op.vertexCount = static_cast<std::uint32_t>(verts.size()) - op.firstVertex;
    op.indexCount = static_cast<std::uint32_t>(f.indices.size()) - op.firstIndex;
    Emit(op);
}

void UiDrawer::ThickLine(Vec2 a, Vec2 b, float width, Color c) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::hypot(dx, dy);
    if (len <= 0) return;
    // Half the line's width at a right angle to its direction. From (0, 0) to (3, 4) with width 2
    // this is (-0.8, 0.6), added on one side and subtracted on the other to give the four corners.
    const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    const SDL_Color k = ToSdl(c);
    Frame& f = *_next;
    Op op;
    op.kind = Op::Kind::Geometry;
    const float left = std::min(a.x, b.x) - width / 2, top = std::min(a.y, b.y) - width / 2;
    // The box is widened by half the width on every side. It is not drawn, but serves for
    // comparing operations and for the area sum in Render.
    op.dst = {left, top, std::abs(dx) + width, std::abs(dy) + width};
    op.firstVertex = static_cast<std::uint32_t>(f.vertices.size());
    op.firstIndex = static_cast<std::uint32_t>(f.indices.size());
    op.vertexCount = 4;
    op.indexCount = 6;
    f.vertices.insert(
        f.vertices.end(),
        {SDL_Vertex{{a.x + nx, a.y + ny}, k, {0, 0}}, SDL_Vertex{{b.x + nx, b.y + ny}, k, {0, 0}},
         SDL_Vertex{{b.x - nx, b.y - ny}, k, {0, 0}}, SDL_Vertex{{a.x - nx, a.y - ny}, k, {0, 0}}});
    // Indices count from the operation's first vertex.
    f.indices.insert(f.indices.end(), {0, 1, 2, 0, 2, 3});
    Emit(op);
    // Round joints.
    FillEllipse({b.x - width / 2, b.y - width / 2, width, width}, c);
}

// --- caches ------------------------------------------------------------------------------------

UiDrawer::Tex UiDrawer::TextureFor(const engine::Sprite& sprite, bool* opaque) {
    // Looks the texture up by the address of the pixel buffer, so sprites cut from one picture
    // share a texture. Pixels are uploaded once: a buffer changed in place keeps its old texture,
    // and a changed picture needs a new buffer.
    const auto& pixels = sprite.pixels;
    if (!pixels || sprite.width <= 0 || sprite.height <= 0 ||
        pixels->size() < static_cast<std::size_t>(sprite.width) * sprite.height)
        return {};
    auto it = _sprites.find(pixels.get());
    // The cache holds the pixels weakly and does not keep them alive. A matching address alone is
    // not enough, since a new buffer can take the place of a freed one; then the stale texture is
    // destroyed and a new one made.
    if (it != _sprites.end() && it->second.pixels.lock() == pixels) {
        it->second.lastUsed = _frame;
        if (opaque) *opaque = it->second.opaque;
        return it->second.tex;
    }
    if (it != _sprites.end()) {
        SDL_DestroyTexture(it->second.tex.texture);
        _sprites.erase(it);
    }
    SDL_Texture* t = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       sprite.width, sprite.height);
    if (!t) return {};
    SDL_UpdateTexture(t, nullptr, pixels->data(), sprite.width * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, sprite.bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    bool allOpaque = true;
    // Looks for a single pixel whose fourth byte, the alpha in RGBA order, is below 255. The
    // answer is stored with the texture, so the scan runs once per upload.
    for (std::size_t i = 0, n = static_cast<std::size_t>(sprite.width) * sprite.height;
         i < n && allOpaque; ++i)
        allOpaque = reinterpret_cast<const std::uint8_t*>(&(*pixels)[i])[3] == 255;
    const Tex tex{t, _nextTextureId++};
    _sprites[pixels.get()] = {pixels, tex, _frame, allOpaque};
    if (opaque) *opaque = allOpaque;
    return tex;
}

// Returns the texture for a text in one size, weight, wrap width and alignment, rendering it on
// first use. Null means that the font, the rendering or the texture failed. Failures are not
// cached, so the next frame tries again.
const UiDrawer::TextTexture* UiDrawer::TextureForText(const std::string& text, int pixelSize,
                                                      bool bold, int wrapWidth, int align) {
    std::string key = text;
    // The separator keeps the text apart from the numbers: without it, "a1" at size 2 and "a" at
    // size 12 would share a key.
    key += '\x1f';
    key += std::to_string(pixelSize) + (bold ? "b" : "r") + std::to_string(wrapWidth) + ":" +
           std::to_string(align);
    if (auto it = _texts.find(key); it != _texts.end()) {
        it->second.lastUsed = _frame;
        return &it->second;
    }
    TTF_Font* font = _fonts.Get(pixelSize, bold);
    if (!font) return nullptr;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = nullptr;
    // The plain renderer does not break lines, so a text with a newline takes the wrapping one
    // even when wrapping is off. A width of 0 then breaks at newlines only.
    if (wrapWidth > 0 || text.find('\n') != std::string::npos) {
        // The alignment belongs to the font, which is shared between texts, so it is set before
        // each wrapped rendering. The numbers come from the cast in DrawText and depend on the
        // order of that enum.
        TTF_SetFontWrappedAlign(font, align == 1   ? TTF_WRAPPED_ALIGN_CENTER
                                      : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                   : TTF_WRAPPED_ALIGN_LEFT);
        surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white,
                                                 static_cast<Uint32>(std::max(0, wrapWidth)));
    } else {
        surface = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    }
    if (!surface) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(_renderer, surface);
    const int w = surface->w, h = surface->h;
    SDL_FreeSurface(surface);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    auto& e = _texts[key];
    e = {{t, _nextTextureId++}, w, h, _frame};
    return &e;
}

// Frees textures that have not been drawn for a while, and those of sprites whose pixels are gone.
// The age cannot go below zero, because lastUsed is always taken from the same rising counter.
void UiDrawer::Evict() {
    for (auto it = _sprites.begin(); it != _sprites.end();) {
        if (it->second.pixels.expired() || _frame - it->second.lastUsed > KEEP_UNUSED_FRAMES) {
            SDL_DestroyTexture(it->second.tex.texture);
            it = _sprites.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _texts.begin(); it != _texts.end();) {
        if (_frame - it->second.lastUsed > KEEP_UNUSED_FRAMES) {
            SDL_DestroyTexture(it->second.tex.texture);
            it = _texts.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform::sdl
