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

void ApplyMods(SDL_Texture* t, Color c) {
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
}

float EaseOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1 - (1 - t) * (1 - t);
}

}  // namespace

UiDrawer::Look UiDrawer::ShowLook(float t) {
    const float e = EaseOut(t);
    return {e, 0.9f + 0.1f * e};
}

UiDrawer::Look UiDrawer::HideLook(float t) {
    const float e = EaseOut(t);
    return {1 - e, 1 - 0.1f * e};
}

UiDrawer::UiDrawer(SDL_Renderer* renderer, FontLibrary& fonts)
    : _renderer(renderer), _fonts(fonts) {
    // One anti-aliased disc serves the ellipses and the corners of rounded rectangles.
    std::vector<std::uint32_t> pixels(CIRCLE_SIZE * CIRCLE_SIZE);
    const float r = CIRCLE_SIZE / 2.0f;
    for (int y = 0; y < CIRCLE_SIZE; ++y)
        for (int x = 0; x < CIRCLE_SIZE; ++x) {
            const float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            const auto a =
                static_cast<std::uint32_t>(std::lround(std::clamp(r - d, 0.0f, 1.0f) * 255));
            const std::uint8_t bytes[4] = {255, 255, 255, static_cast<std::uint8_t>(a)};
            std::memcpy(&pixels[y * CIRCLE_SIZE + x], bytes, 4);
        }
    _circle = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                CIRCLE_SIZE, CIRCLE_SIZE);
    if (_circle) {
        SDL_UpdateTexture(_circle, nullptr, pixels.data(), CIRCLE_SIZE * 4);
        SDL_SetTextureBlendMode(_circle, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(_circle, SDL_ScaleModeLinear);
    }
}

UiDrawer::~UiDrawer() {
    for (auto& [key, e] : _sprites) SDL_DestroyTexture(e.texture);
    for (auto& [key, e] : _texts) SDL_DestroyTexture(e.texture);
    if (_circle) SDL_DestroyTexture(_circle);
}

void UiDrawer::Draw(engine::World& world) {
    ++_frame;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    _view = ComputeView(w, h, engine::Camera::Main(world).OrthographicSize());
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, 12, 14, 16, 255);
    SDL_RenderClear(_renderer);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);

    const Xf xf{_view.scale, _view.offsetX, _view.offsetY};
    const auto roots = world.RootsInDrawOrder();
    for (auto* root : roots) DrawObject(root, xf, 1);
    if (_frame % 60 == 0) Evict();
}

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

void UiDrawer::DrawImage(const engine::Image& image, const Rect& r, const Xf& xf, float alpha,
                         Color tint) {
    Color c = image.GetColor();
    c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a * alpha};
    if (c.a <= 0.001f || r.width <= 0 || r.height <= 0) return;
    const bool filled = image.GetType() == engine::Image::Type::Filled;
    if (filled && image.FillAmount() <= 0) return;
    Rect s = xf.Apply(r);
    const engine::Sprite* sprite = image.GetSprite().get();
    bool opaque = false;
    SDL_Texture* tex = sprite ? TextureFor(*sprite, &opaque) : nullptr;
    Rect src{0, 0, 0, 0};
    if (tex) {
        src = sprite->rect;
        if (src.width <= 0 || src.height <= 0)
            src = {0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height)};
        if (image.PreserveAspect() && src.height > 0) {
            const float aspect = src.width / src.height;
            if (s.width / s.height > aspect) {
                const float w = s.height * aspect;
                s = {s.x + (s.width - w) / 2, s.y, w, s.height};
            } else {
                const float h = s.width / aspect;
                s = {s.x, s.y + (s.height - h) / 2, s.width, h};
            }
        }
    }
    const bool ellipse = !tex && image.GetShape() == engine::Image::Shape::Ellipse;
    if (filled && image.FillAmount() < 1) {
        FillRadial(tex, src, tex ? sprite->width : 0, tex ? sprite->height : 0, s, c,
                   image.FillAmount(), image.FillClockwise(), ellipse);
        return;
    }
    if (tex) {
        ApplyMods(tex, c);
        // Opaque pictures at full opacity are copied, not blended (the software renderer's
        // blending is what a full-screen background costs).
        SDL_SetTextureBlendMode(tex,
                                opaque && c.a >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const SDL_Rect srcRect{static_cast<int>(src.x), static_cast<int>(src.y),
                               static_cast<int>(src.width), static_cast<int>(src.height)};
        const SDL_FRect dst = ToSdl(s);
        SDL_RenderCopyF(_renderer, tex, &srcRect, &dst);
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
    ApplyMods(t->texture, c);
    const SDL_FRect dst{std::round(x), std::round(y), w, h};
    SDL_RenderCopyF(_renderer, t->texture, nullptr, &dst);
}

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
    FillEllipse({kx - knob / 2 + 2, cy - knob / 2 + 2, knob - 4, knob - 4}, {1, 1, 1, a});
}

void UiDrawer::DrawToggle(const engine::Toggle& toggle, const Rect& r, const Xf& xf, float alpha) {
    const float a = alpha * (toggle.Interactable() ? 1.0f : 0.5f);
    const Rect s = xf.Apply(r);
    const float b = std::min(s.height, 40 * xf.scale);
    const Rect box{s.x, s.y + (s.height - b) / 2, b, b};
    const float edge = std::max(1.0f, b * 0.08f);
    FillRounded(box, b * 0.2f, {0.15f, 0.17f, 0.2f, a});
    FillRounded({box.x + edge, box.y + edge, b - 2 * edge, b - 2 * edge}, b * 0.16f, {1, 1, 1, a});
    if (!toggle.IsOn()) return;
    const Color check{0.1f, 0.55f, 0.25f, a};
    const Vec2 p0{box.x + b * 0.22f, box.y + b * 0.52f}, p1{box.x + b * 0.42f, box.y + b * 0.72f},
        p2{box.x + b * 0.8f, box.y + b * 0.28f};
    ThickLine(p0, p1, b * 0.14f, check);
    ThickLine(p1, p2, b * 0.14f, check);
}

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
    const int px = std::max(
        1, static_cast<int>(std::lround(std::clamp(r.height * 0.45f, 12.0f, 44.0f) * _view.scale)));
    const std::string shown = field.DisplayText();
    const bool placeholder = shown.empty();
    const std::string& line = placeholder ? field.Placeholder() : shown;
    const float k = xf.scale / _view.scale;
    const float inner = s.width - 2 * pad;
    float textEnd = s.x + pad;
    const SDL_Rect clip{static_cast<int>(s.x + pad / 2), static_cast<int>(s.y),
                        static_cast<int>(s.width - pad), static_cast<int>(s.height)};
    SDL_RenderSetClipRect(_renderer, &clip);
    if (!line.empty()) {
        if (const TextTexture* t = TextureForText(line, px, false, 0, 0)) {
            const float w = t->width * k, h = t->height * k;
            // Keep the end of a long text (where the caret is) in sight.
            const float x = w > inner ? s.x + pad + inner - w : s.x + pad;
            const Color c =
                placeholder ? Color{0.5f, 0.52f, 0.55f, a} : Color{0.1f, 0.1f, 0.12f, a};
            ApplyMods(t->texture, c);
            const SDL_FRect dst{std::round(x), std::round(s.y + (s.height - h) / 2), w, h};
            SDL_RenderCopyF(_renderer, t->texture, nullptr, &dst);
            if (!placeholder) textEnd = x + w;
        }
    }
    if (field.IsFocused() && std::fmod(time, 1.0) < 0.5) {
        const float ch = px * k * 1.1f;
        FillRect({std::round(textEnd + 1), s.y + (s.height - ch) / 2,
                  std::max(1.0f, 2 * k * _view.scale), ch},
                 {0.1f, 0.1f, 0.12f, a});
    }
    SDL_RenderSetClipRect(_renderer, nullptr);
}

// --- primitives --------------------------------------------------------------------------------

void UiDrawer::FillRect(const Rect& s, Color c) {
    const SDL_Color k = ToSdl(c);
    SDL_SetRenderDrawColor(_renderer, k.r, k.g, k.b, k.a);
    const SDL_FRect r = ToSdl(s);
    SDL_RenderFillRectF(_renderer, &r);
}

void UiDrawer::FillEllipse(const Rect& s, Color c) {
    if (!_circle) return FillRect(s, c);
    ApplyMods(_circle, c);
    const SDL_FRect dst = ToSdl(s);
    SDL_RenderCopyF(_renderer, _circle, nullptr, &dst);
}

void UiDrawer::FillRounded(const Rect& s, float radius, Color c) {
    // Whole pixels, so that the pieces meet without seams or double-blended rows.
    const int x0 = static_cast<int>(std::lround(s.x)), y0 = static_cast<int>(std::lround(s.y));
    const int x1 = static_cast<int>(std::lround(s.x + s.width)),
              y1 = static_cast<int>(std::lround(s.y + s.height));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    const int rr = std::clamp(static_cast<int>(std::lround(radius)), 0, std::min(w, h) / 2);
    if (rr < 1 || !_circle) return FillRect({s.x, s.y, s.width, s.height}, c);
    const SDL_Color k = ToSdl(c);
    SDL_SetRenderDrawColor(_renderer, k.r, k.g, k.b, k.a);
    const SDL_Rect middle[3] = {{x0 + rr, y0, w - 2 * rr, h},
                                {x0, y0 + rr, rr, h - 2 * rr},
                                {x1 - rr, y0 + rr, rr, h - 2 * rr}};
    SDL_RenderFillRects(_renderer, middle, 3);
    ApplyMods(_circle, c);
    const int half = CIRCLE_SIZE / 2;
    const SDL_Rect srcs[4] = {
        {0, 0, half, half}, {half, 0, half, half}, {0, half, half, half}, {half, half, half, half}};
    const SDL_Rect dsts[4] = {
        {x0, y0, rr, rr}, {x1 - rr, y0, rr, rr}, {x0, y1 - rr, rr, rr}, {x1 - rr, y1 - rr, rr, rr}};
    for (int i = 0; i < 4; ++i) SDL_RenderCopy(_renderer, _circle, &srcs[i], &dsts[i]);
}

void UiDrawer::FillRadial(SDL_Texture* texture, const Rect& src, int texW, int texH, const Rect& s,
                          Color c, float amount, bool clockwise, bool ellipse) {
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
        if (texture && texW > 0 && texH > 0) {
            const float u = (p.x - s.x) / s.width, w = (p.y - s.y) / s.height;
            v.tex_coord = {(src.x + u * src.width) / texW, (src.y + w * src.height) / texH};
        }
        return v;
    };
    std::vector<SDL_Vertex> verts;
    verts.reserve(segments + 2);
    verts.push_back(vertex(centre));
    const float sweep = amount * 2 * std::numbers::pi_v<float> * (clockwise ? 1 : -1);
    for (int i = 0; i <= segments; ++i) {
        const float angle = -std::numbers::pi_v<float> / 2 + sweep * i / segments;
        const float cx = std::cos(angle), cy = std::sin(angle);
        float f = 1;
        if (!ellipse) {
            const float fx = std::abs(cx) > 1e-6f ? 1 / std::abs(cx) : 1e9f;
            const float fy = std::abs(cy) > 1e-6f ? 1 / std::abs(cy) : 1e9f;
            f = std::min(fx, fy);
        }
        verts.push_back(vertex({centre.x + cx * f * hw, centre.y + cy * f * hh}));
    }
    std::vector<int> indices;
    indices.reserve(segments * 3);
    for (int i = 1; i <= segments; ++i) {
        indices.push_back(0);
        indices.push_back(i);
        indices.push_back(i + 1);
    }
    SDL_RenderGeometry(_renderer, texture, verts.data(), static_cast<int>(verts.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

void UiDrawer::ThickLine(Vec2 a, Vec2 b, float width, Color c) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::hypot(dx, dy);
    if (len <= 0) return;
    const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    const SDL_Color k = ToSdl(c);
    const SDL_Vertex v[4] = {{{a.x + nx, a.y + ny}, k, {0, 0}},
                             {{b.x + nx, b.y + ny}, k, {0, 0}},
                             {{b.x - nx, b.y - ny}, k, {0, 0}},
                             {{a.x - nx, a.y - ny}, k, {0, 0}}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(_renderer, nullptr, v, 4, idx, 6);
    // Round joints.
    FillEllipse({b.x - width / 2, b.y - width / 2, width, width}, c);
}

// --- caches ------------------------------------------------------------------------------------

SDL_Texture* UiDrawer::TextureFor(const engine::Sprite& sprite, bool* opaque) {
    const auto& pixels = sprite.pixels;
    if (!pixels || sprite.width <= 0 || sprite.height <= 0 ||
        pixels->size() < static_cast<std::size_t>(sprite.width) * sprite.height)
        return nullptr;
    auto it = _sprites.find(pixels.get());
    if (it != _sprites.end() && it->second.pixels.lock() == pixels) {
        it->second.lastUsed = _frame;
        if (opaque) *opaque = it->second.opaque;
        return it->second.texture;
    }
    if (it != _sprites.end()) {
        SDL_DestroyTexture(it->second.texture);
        _sprites.erase(it);
    }
    SDL_Texture* t = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       sprite.width, sprite.height);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, pixels->data(), sprite.width * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, sprite.bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    bool allOpaque = true;
    for (std::size_t i = 0, n = static_cast<std::size_t>(sprite.width) * sprite.height;
         i < n && allOpaque; ++i)
        allOpaque = reinterpret_cast<const std::uint8_t*>(&(*pixels)[i])[3] == 255;
    _sprites[pixels.get()] = {pixels, t, _frame, allOpaque};
    if (opaque) *opaque = allOpaque;
    return t;
}

const UiDrawer::TextTexture* UiDrawer::TextureForText(const std::string& text, int pixelSize,
                                                      bool bold, int wrapWidth, int align) {
    std::string key = text;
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
    if (wrapWidth > 0 || text.find('\n') != std::string::npos) {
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
    e = {t, w, h, _frame};
    return &e;
}

void UiDrawer::Evict() {
    for (auto it = _sprites.begin(); it != _sprites.end();) {
        if (it->second.pixels.expired() || _frame - it->second.lastUsed > KEEP_UNUSED_FRAMES) {
            SDL_DestroyTexture(it->second.texture);
            it = _sprites.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _texts.begin(); it != _texts.end();) {
        if (_frame - it->second.lastUsed > KEEP_UNUSED_FRAMES) {
            SDL_DestroyTexture(it->second.texture);
            it = _texts.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform::sdl
