// Colour mark-up, wrapping and drawing of whole texts. The mark-up is scanned by hand: every
// step moves forward, so a malformed tag can never stall the wrapping.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/font_face.hpp"
#include "pyxel_ui/models/font_text.hpp"

namespace quenmoor {

namespace {

using namespace font_text;

constexpr std::size_t NONE = std::string_view::npos;
constexpr std::string_view BLANK = " ";

// A word or one blank, in the colour of the tag that governs it (its digits as written).
struct WordSegment {
    std::string_view text;
    std::optional<std::string_view> color;
};

// The word segments of one paragraph, read one at a time from its start up to the next line
// feed, so that wrapping that stops early reads no further.
class Tokeniser {
public:
    Tokeniser(std::string_view text, std::size_t start) : text_(text), p_(start) {}

    [[nodiscard]] bool at_paragraph_end() const {
        return p_ >= text_.size() || text_[p_] == '\n';
    }
    // Where the reading stands: at the paragraph's line feed or the text's end once next()
    // gave none.
    [[nodiscard]] std::size_t position() const { return p_; }

    // The next word segment; none at the paragraph's end.
    std::optional<WordSegment> next() {
        if (pending_blank_) {
            pending_blank_ = false;
            return WordSegment{BLANK, color_};
        }
        while (!at_paragraph_end()) {
            if (text_[p_] == '<') {
                // A tag whose white space holds a line feed is not one: the paragraph ends there.
                if (const auto tag = match_open_tag(text_, p_);
                    tag && text_.substr(p_, tag->end - p_).find('\n') == NONE) {
                    color_ = text_.substr(tag->digits_begin, tag->digits_end - tag->digits_begin);
                    p_ = tag->end;
                    continue;
                }
                if (starts_with_at(text_, p_, CLOSE_TAG)) {
                    color_.reset();
                    p_ += CLOSE_TAG.size();
                    continue;
                }
            }
            // The word ends at the first blank or line feed at or after p, the first "<color:"
            // after p (never at p, so a malformed tag is text and p always advances) or the
            // first "</color>".
            const std::size_t start = p_;
            std::size_t end = start;
            while (end < text_.size() && !ends_word(end, start)) ++end;
            const bool at_blank = end < text_.size() && text_[end] == ' ';
            p_ = at_blank ? end + 1 : end;
            if (end > start) {
                pending_blank_ = at_blank;
                return WordSegment{text_.substr(start, end - start), color_};
            }
            if (at_blank) return WordSegment{BLANK, color_};
        }
        return std::nullopt;
    }

private:
    [[nodiscard]] bool ends_word(std::size_t i, std::size_t start) const {
        const char c = text_[i];
        if (c == ' ' || c == '\n') return true;
        return c == '<' && (starts_with_at(text_, i, CLOSE_TAG) ||
                            (i > start && starts_with_at(text_, i, OPEN_TAG_START)));
    }

    std::string_view text_;
    std::size_t p_;
    std::optional<std::string_view> color_;
    bool pending_blank_ = false;
};

void emit_line(std::string& out, const std::vector<WordSegment>& line) {
    out.clear();
    std::optional<std::string_view> active;
    for (const WordSegment& seg : line) {
        if (seg.color != active) {
            if (active) out += CLOSE_TAG;
            if (seg.color) {
                out += OPEN_TAG_START;
                out += *seg.color;
                out += '>';
            }
            active = seg.color;
        }
        out += seg.text;
    }
    if (active) out += CLOSE_TAG;
    // A blank carried to the start of a line goes when a visible character follows it.
    std::size_t second = 1;
    if (out.size() >= 2 && out[0] == ' ' && !is_space(next_code_point(out, second))) out.erase(0, 1);
}

// The width of a word segment, exact up to max_width; beyond it only known to be greater,
// which is all that packing needs.
int segment_width(const FontFace* face, std::string_view text, int max_width) {
    if (face == nullptr) return static_cast<int>(count_code_points(text)) * 4;
    const TextBox box = face->text_box(text, max_width);
    return box.right - box.left;
}

// Whether the lines are wanted as text or only counted.
enum class Lines { text, count };

// Packs the paragraph that tokens read into lines, handing each to emit(line) until emit
// returns false; false when it was stopped.
template <class Emit>
bool wrap_paragraph(Tokeniser& tokens, int max_width, const FontFace* face, Lines lines,
                    Emit& emit) {
    if (tokens.at_paragraph_end()) return emit(std::string_view());
    std::vector<WordSegment> current;
    std::string text;
    long long current_width = 0;
    auto emit_current = [&] {
        if (lines == Lines::count) return emit(std::string_view());
        emit_line(text, current);
        return emit(std::string_view(text));
    };
    while (const std::optional<WordSegment> seg = tokens.next()) {
        const int w = segment_width(face, seg->text, max_width);
        if (current_width + w > max_width && !current.empty()) {
            if (!emit_current()) return false;
            current.clear();
            current_width = 0;
        }
        current.push_back(*seg);
        current_width += w;
    }
    return current.empty() || emit_current();
}

// The lines of wrap_text, handed one at a time to emit(line) until it returns false; when they
// are only counted, each is handed over empty. A line stays valid only during its call. face
// is null for the built-in font. The text is read only as far as the lines handed over reach.
template <class Emit>
void for_each_line(std::string_view text, std::optional<int> max_width, const FontFace* face,
                   Lines lines, Emit&& emit) {
    std::size_t start = 0;
    while (true) {
        std::size_t end = NONE;
        if (max_width) {
            Tokeniser tokens(text, start);
            if (!wrap_paragraph(tokens, *max_width, face, lines, emit)) return;
            end = tokens.position();
        } else {
            end = std::min(text.find('\n', start), text.size());
            if (!emit(lines == Lines::count ? std::string_view() : text.substr(start, end - start))) {
                return;
            }
        }
        if (end >= text.size()) return;
        start = end + 1;
    }
}

// Line parsing follows successive non-overlapping searches of
//   <color:\s*(\d+)>(.*?)</color>  |  (.*?(?=<color:|$))
// where "." stops at a line feed and "$" also matches before a final line feed.
struct Match {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool tagged = false;
    std::size_t content_begin = 0, content_end = 0;
    int color = 0;
};

class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    // The match found by a search from pos; with non_empty_at_pos, an empty match at pos itself
    // is refused (the rule after an empty match). Every match starts at a character's first
    // byte, so trying each byte finds what trying each character would.
    std::optional<Match> search(std::size_t pos, bool non_empty_at_pos) {
        for (std::size_t s = pos; s <= text_.size(); ++s) {
            if (auto m = match_at(s, non_empty_at_pos && s == pos)) return m;
        }
        return std::nullopt;
    }

private:
    // Where a text next occurs at or after a point. The searches move forward, so the last
    // answer usually holds for the next one and the line is read once for each text.
    struct NextOf {
        std::string_view what;
        std::size_t asked = NONE;  // the last point asked about, and its answer
        std::size_t at = NONE;
        std::size_t find(std::string_view in, std::size_t from) {
            if (asked == NONE || from < asked || (at != NONE && from > at)) {
                asked = from;
                at = in.find(what, from);
            }
            return at;
        }
    };

    std::optional<Match> match_at(std::size_t s, bool non_empty) {
        const std::size_t n = text_.size();
        const std::size_t newline = std::min(newlines_.find(text_, s), n);
        if (const auto tag = match_open_tag(text_, s)) {
            const std::size_t close = closes_.find(text_, tag->end);
            if (close != NONE && close < std::min(newlines_.find(text_, tag->end), n)) {
                return Match{s, close + CLOSE_TAG.size(), true, tag->end, close,
                             tag_color_value(text_.substr(tag->digits_begin,
                                                          tag->digits_end - tag->digits_begin))};
            }
        }
        const std::size_t from = non_empty ? s + 1 : s;
        std::size_t k = opens_.find(text_, from);
        if (k == NONE || k > newline) {
            if (newline == n && n >= from) {
                k = n;
            } else if (newline + 1 == n && newline >= from) {
                k = newline;  // "$" before a final line feed
            } else {
                return std::nullopt;
            }
        }
        return Match{s, k, false, s, k, 0};
    }

    std::string_view text_;
    NextOf newlines_{"\n"}, opens_{OPEN_TAG_START}, closes_{CLOSE_TAG};
};

// The coloured pieces of one line, handed one at a time to piece(text, colour) until it
// returns false.
template <class Piece>
void for_each_piece(std::string_view line, int default_color, Piece&& piece) {
    LineScanner scanner(line);
    std::size_t pos = 0;
    bool after_empty = false;
    while (pos <= line.size()) {
        const auto m = scanner.search(pos, after_empty);
        if (!m) return;
        const std::string_view content =
            line.substr(m->content_begin, m->content_end - m->content_begin);
        if (m->tagged || !content.empty()) {
            if (!piece(content, m->tagged ? m->color : default_color)) return;
        }
        after_empty = m->end == m->begin;
        pos = m->end;
    }
}

// Frame columns [first, second) of a piece drawn at x that can land on a screen whose last
// visible x is below `right`, with a column to spare on each side.
std::pair<int, int> visible_columns(double x, double right) {
    constexpr double LIMIT = 1 << 30;
    const double from = std::clamp(std::floor(-x) - 1, -LIMIT, LIMIT);
    const double to = std::clamp(std::ceil(right - x) + 1, -LIMIT, LIMIT);
    return {static_cast<int>(from), static_cast<int>(to)};
}

// Where the engine font's ink can lie relative to a line's position, with a margin.
constexpr TextBox SMALL_INK_BOUNDS{-1, -1, 0, 7};

}  // namespace

std::vector<std::string> PixelFont::wrap_text(std::string_view text,
                                              std::optional<int> max_width,
                                              std::string_view size) const {
    std::vector<std::string> lines;
    for_each_line(text, max_width, face_of(size), Lines::text,
                  [&](std::string_view line) {
                      lines.emplace_back(line);
                      return true;
                  });
    return lines;
}

std::vector<ColorPiece> PixelFont::parse_color_tags(std::string_view text, int default_color) {
    std::vector<ColorPiece> pieces;
    for_each_piece(text, default_color, [&](std::string_view content, int color) {
        pieces.push_back({std::string(content), color});
        return true;
    });
    return pieces;
}

TextPixels PixelFont::draw_text(double x, double y, std::string_view text, int col,
                                std::string_view size, std::optional<int> max_width) {
    TextPixels points;
    draw_text_to(points, x, y, text, col, size, max_width);
    return points;
}

void PixelFont::draw_text_to(TextPixels& out, double x, double y, std::string_view text, int col,
                             std::string_view size, std::optional<int> max_width) {
    const int step = get_line_height(size);
    const FontFace* face = face_of(size);
    if (text.empty()) return;
    const bool small = face == nullptr;
    const TextBox bounds = small ? SMALL_INK_BOUNDS : face->ink_bounds();
    // A point is on the screen when the engine's rounding (half away from zero) puts it there.
    const double right = pyxel::width() - 0.5;
    const double bottom = pyxel::height() - 0.5;
    double current_y = y;
    for_each_line(text, max_width, face, Lines::text, [&](std::string_view line) {
        if (current_y + bounds.top >= bottom) return false;  // this line and all below are off
        if (current_y + bounds.bottom > -0.5) {
            if (small) {
                pyxel::text(x, current_y, std::string(line), col);
            } else {
                double current_x = x;
                for_each_piece(line, col, [&](std::string_view piece, int color) {
                    if (current_x + bounds.left >= right) return false;  // the rest is off too
                    const auto [from, to] = visible_columns(current_x, right);
                    const TextRaster& raster = cached_piece(piece, size, from, to);
                    raster.for_each_ink([&](int px, int py) {
                        const TextPixel p{current_x + px, current_y + py, color};
                        if (p.x > -0.5 && p.x < right && p.y > -0.5 && p.y < bottom) {
                            pyxel::pset(p.x, p.y, p.color);
                            out.push_back(p);
                        }
                    });
                    current_x += raster.width;
                    return raster.whole;
                });
            }
        }
        current_y += step;
        return true;
    });
}

int PixelFont::get_text_height(std::string_view text, std::string_view size,
                               std::optional<int> max_width) const {
    int lines = 0;
    for_each_line(text, max_width, face_of(size), Lines::count,
                  [&](std::string_view) {
                      ++lines;
                      return true;
                  });
    return lines * get_line_height(size);
}

std::optional<int> PixelFont::get_text_height_within(std::string_view text, std::string_view size,
                                                     std::optional<int> max_width,
                                                     int max_height) const {
    if (max_height < 0) return std::nullopt;
    const int step = get_line_height(size);
    const int most = max_height / step;
    int lines = 0;
    for_each_line(text, max_width, face_of(size), Lines::count,
                  [&](std::string_view) { return ++lines <= most; });
    if (lines > most) return std::nullopt;
    return lines * step;
}

}  // namespace quenmoor
