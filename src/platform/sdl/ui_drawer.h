#pragma once
// Draws a World's UI models with an SDL renderer: roots in the order they were made, each object
// before its children, children in sibling order, so that later siblings and children lie on top
// (the same order the pointer is routed in). Inactive objects and fully transparent branches are
// skipped.
//
// A frame is first written down as a list of drawing operations (Prepare), then put on the
// output (Render). Comparing the list with the last one rendered tells whether the picture
// changed at all, so an idle screen need not be drawn again. The software renderer pays for
// every blended pixel, so the longest run of operations at the start of the list that stayed
// the same from one frame to the next is kept as a picture of its own (a layer) and copied in
// one go: a menu under a pop-up, or the felt and seats under a moving turn timer, is not blended
// anew on every frame.
//
// Looks that the models leave open:
//   - an Image without a picture is a plain rectangle, rounded rectangle or ellipse of its colour;
//   - a Button tints the Image on its object: darker while pressed, faded when not interactable;
//   - a Slider draws a track, the filled part and a knob over whatever Image it has;
//   - a Toggle draws a check box at the left of its rectangle (its label is a child Text);
//   - an InputField draws a light box (unless it has an Image), its text or placeholder, and a
//     blinking caret while focused; give it no Text of its own;
//   - an Animator playing "Show" or "Hide" fades and scales its branch about its centre, over
//     the normalized time of the state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/geometry.h"
#include "engine/sprite.h"
#include "platform/sdl/view.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {
class GameObject;
class Image;
class InputField;
class Slider;
class Text;
class Toggle;
class World;
}  // namespace engine

namespace platform::sdl {

class FontLibrary;

class UiDrawer {
  public:
    UiDrawer(SDL_Renderer* renderer, FontLibrary& fonts);
    ~UiDrawer();
    UiDrawer(const UiDrawer&) = delete;
    UiDrawer& operator=(const UiDrawer&) = delete;

    // Clears the output and draws the World (its screen size and main camera set the view):
    // Prepare, then Render.
    void Draw(engine::World& world);
    // Writes down the World's frame; true when it differs from the frame rendered last (or when
    // nothing was rendered since the output was lost), that is when it is worth rendering.
    bool Prepare(engine::World& world);
    // Puts the prepared frame on the output, copying the layer where it still holds (with no
    // frame prepared since the last render, that one again).
    void Render();
    // The output's pixels were lost (the window was exposed or resized): the next frame counts as
    // changed. The layer is kept.
    void Repaint() { _shownValid = false; }
    // The renderer lost its target textures: drop the layer as well.
    void DropLayer();
    // Off, every frame is blended from scratch (to compare against, and to measure); the layer
    // is kept for when it is on again.
    void SetLayerCache(bool on);

    // What the last Render did: operations in the frame, how many were drawn and how many came
    // out of the layer.
    struct Stats {
        std::size_t operations = 0;
        std::size_t drawn = 0;
        std::size_t fromLayer = 0;
    };
    const Stats& LastRender() const { return _stats; }

    const View& CurrentView() const { return _view; }
    std::size_t CachedTextures() const { return _sprites.size() + _texts.size(); }

    // The show and hide looks: opacity and scale at a normalized time of the state.
    struct Look {
        float alpha = 1;
        float scale = 1;
    };
    static Look ShowLook(float normalizedTime);
    static Look HideLook(float normalizedTime);

  private:
    // Canvas point to output pixel: p * scale + offset (the view, then any show/hide scaling).
    struct Xf {
        float scale = 1;
        float dx = 0;
        float dy = 0;
        engine::Vec2 Apply(engine::Vec2 p) const { return {p.x * scale + dx, p.y * scale + dy}; }
        engine::Rect Apply(const engine::Rect& r) const {
            return {r.x * scale + dx, r.y * scale + dy, r.width * scale, r.height * scale};
        }
    };
    // A texture with a number of its own: operations name textures by it, so that a texture
    // freed and another made at the same address never pass for one another.
    struct Tex {
        SDL_Texture* texture = nullptr;
        std::uint64_t id = 0;
    };
    struct SpriteTexture {
        std::weak_ptr<const std::vector<std::uint32_t>> pixels;
        Tex tex;
        std::uint64_t lastUsed = 0;
        bool opaque = false;
    };
    struct TextTexture {
        Tex tex;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    struct Op;     // one drawing operation, in output pixels
    struct Frame;  // a frame's operations
    static bool SameOp(const Frame& a, std::size_t i, const Frame& b, std::size_t j);
    // How many operations at the start of `a` are the same as in `b` (at most `limit`).
    static std::size_t CommonPrefix(const Frame& a, const Frame& b, std::size_t limit);

    void DrawObject(engine::GameObject* o, Xf xf, float alpha);
    void DrawImage(const engine::Image& image, const engine::Rect& r, const Xf& xf, float alpha,
                   engine::Color tint);
    void DrawText(const engine::Text& text, const engine::Rect& r, float lossyScale, const Xf& xf,
                  float alpha);
    void DrawSlider(const engine::Slider& slider, const engine::Rect& r, const Xf& xf, float alpha);
    void DrawToggle(const engine::Toggle& toggle, const engine::Rect& r, const Xf& xf, float alpha);
    void DrawInputField(const engine::InputField& field, bool hasImage, const engine::Rect& r,
                        const Xf& xf, float alpha, double time);

    // Output-pixel primitives.
    void FillRect(const engine::Rect& s, engine::Color c);
    void FillRounded(const engine::Rect& s, float radius, engine::Color c);
    void FillEllipse(const engine::Rect& s, engine::Color c);
    void FillRadial(Tex texture, const engine::Rect& src, int texW, int texH, const engine::Rect& s,
                    engine::Color c, float amount, bool clockwise, bool ellipse);
    void ThickLine(engine::Vec2 a, engine::Vec2 b, float width, engine::Color c);

    void Emit(const Op& op);
    void Execute(const Frame& f, std::size_t from, std::size_t to);
    bool EnsureLayer(int width, int height);

    Tex TextureFor(const engine::Sprite& sprite, bool* opaque = nullptr);
    const TextTexture* TextureForText(const std::string& text, int pixelSize, bool bold,
                                      int wrapWidth, int align);
    void Evict();

    SDL_Renderer* _renderer;
    FontLibrary& _fonts;
    Tex _circle;
    std::uint64_t _nextTextureId = 1;
    View _view;
    std::uint64_t _frame = 0;
    // The frame being written down, the one rendered last, and the layer: a target texture of
    // the output's size holding the first `_layerOps` operations of `_layerFrame`.
    std::unique_ptr<Frame> _next;
    std::unique_ptr<Frame> _shown;
    bool _shownValid = false;
    bool _prepared = false;
    bool _layerCache = true;
    SDL_Texture* _layer = nullptr;
    int _layerW = 0, _layerH = 0;
    std::unique_ptr<Frame> _layerFrame;
    std::size_t _layerOps = 0;
    Stats _stats;
    std::unordered_map<const void*, SpriteTexture> _sprites;
    std::unordered_map<std::string, TextTexture> _texts;
};

}  // namespace platform::sdl
