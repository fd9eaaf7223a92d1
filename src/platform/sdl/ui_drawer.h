#pragma once
// Draws a World's UI models with an SDL renderer, every frame from scratch: roots in the order
// they were made, each object before its children, children in sibling order, so that later
// siblings and children lie on top (the same order the pointer is routed in). Inactive objects
// and fully transparent branches are skipped.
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

    // Clears the output and draws the World (its screen size and main camera set the view).
    void Draw(engine::World& world);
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
    struct SpriteTexture {
        std::weak_ptr<const std::vector<std::uint32_t>> pixels;
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
        bool opaque = false;
    };
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };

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
    void FillRadial(SDL_Texture* texture, const engine::Rect& src, int texW, int texH,
                    const engine::Rect& s, engine::Color c, float amount, bool clockwise,
                    bool ellipse);
    void ThickLine(engine::Vec2 a, engine::Vec2 b, float width, engine::Color c);

    SDL_Texture* TextureFor(const engine::Sprite& sprite, bool* opaque = nullptr);
    const TextTexture* TextureForText(const std::string& text, int pixelSize, bool bold,
                                      int wrapWidth, int align);
    void Evict();

    SDL_Renderer* _renderer;
    FontLibrary& _fonts;
    SDL_Texture* _circle = nullptr;
    View _view;
    std::uint64_t _frame = 0;
    std::unordered_map<const void*, SpriteTexture> _sprites;
    std::unordered_map<std::string, TextTexture> _texts;
};

}  // namespace platform::sdl
