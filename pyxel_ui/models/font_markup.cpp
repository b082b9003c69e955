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

constexpr std::size_t NONE = std::u32string_view::npos;
constexpr std::u32string_view BLANK = U" ";

// A word or one blank, in the colour of the tag that governs it (its digits as written).
struct WordSegment {
    std::u32string_view text;
    std::optional<std::u32string_view> color;
};

// The word segments of one paragraph, one at a time, so that wrapping can stop early.
class Tokeniser {
public:
    explicit Tokeniser(std::u32string_view para) : para_(para) {}

    // The next word segment; none at the paragraph's end.
    std::optional<WordSegment> next() {
        if (pending_blank_) {
            pending_blank_ = false;
            return WordSegment{BLANK, color_};
        }
        while (p_ < para_.size()) {
            if (para_[p_] == U'<') {
                if (const auto tag = match_open_tag(para_, p_)) {
                    color_ = para_.substr(tag->digits_begin, tag->digits_end - tag->digits_begin);
                    p_ = tag->end;
                    continue;
                }
                if (starts_with_at(para_, p_, CLOSE_TAG)) {
                    color_.reset();
                    p_ += CLOSE_TAG.size();
                    continue;
                }
            }
            // The word ends at the first blank at or after p, the first "<color:" after p
            // (never at p, so a malformed tag is text and p always advances) or the first
            // "</color>".
            const std::size_t start = p_;
            const std::size_t blank = blank_.next(para_, BLANK, start);
            const std::size_t open = open_.next(para_, OPEN_TAG_START, start + 1);
            const std::size_t close = close_.next(para_, CLOSE_TAG, start);
            const std::size_t end = std::min({blank, open, close, para_.size()});
            const bool at_blank = end == blank;
            p_ = at_blank ? blank + 1 : end;
            if (end > start) {
                pending_blank_ = at_blank;
                return WordSegment{para_.substr(start, end - start), color_};
            }
            if (at_blank) return WordSegment{BLANK, color_};
        }
        return std::nullopt;
    }

private:
    // The first position of a text at or after a point; the points only grow, so a match
    // still ahead is reused.
    struct NextMatch {
        std::size_t at = NONE;
        bool done = false;  // no further match at all
        std::size_t next(std::u32string_view in, std::u32string_view what, std::size_t from) {
            if (done) return NONE;
            if (at == NONE || at < from) {
                at = in.find(what, from);
                if (at == NONE) done = true;
            }
            return at;
        }
    };

    std::u32string_view para_;
    std::size_t p_ = 0;
    std::optional<std::u32string_view> color_;
    bool pending_blank_ = false;
    NextMatch blank_, open_, close_;
};

std::u32string emit_line(const std::vector<WordSegment>& line) {
    std::u32string out;
    std::optional<std::u32string_view> active;
    for (const WordSegment& seg : line) {
        if (seg.color != active) {
            if (active) out += CLOSE_TAG;
            if (seg.color) {
                out += OPEN_TAG_START;
                out += *seg.color;
                out += U'>';
            }
            active = seg.color;
        }
        out += seg.text;
    }
    if (active) out += CLOSE_TAG;
    // A blank carried to the start of a line goes when a visible character follows it.
    if (out.size() >= 2 && out[0] == U' ' && !is_space(out[1])) out.erase(0, 1);
    return out;
}

// The width of a word segment, exact up to max_width; beyond it only known to be greater,
// which is all that packing needs.
int segment_width(const FontFace* face, std::u32string_view text, int max_width) {
    if (face == nullptr) return static_cast<int>(text.size()) * 4;
    const TextBox box = face->text_box(text, max_width);
    return box.right - box.left;
}

// Whether the lines are wanted as text or only counted.
enum class Lines { text, count };

// Packs one paragraph into lines, handing each to emit(line) until emit returns false; false
// when it was stopped.
template <class Emit>
bool wrap_paragraph(std::u32string_view para, int max_width, const FontFace* face, Lines lines,
                    Emit& emit) {
    if (para.empty()) return emit(std::u32string_view());
    std::vector<WordSegment> current;
    long long current_width = 0;
    auto emit_current = [&] {
        return lines == Lines::count ? emit(std::u32string_view()) : emit(emit_line(current));
    };
    Tokeniser tokens(para);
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
// are only counted, each is handed over empty. face is null for "small".
template <class Emit>
void for_each_line(std::string_view text, std::optional<int> max_width, const FontFace* face,
                   Lines lines, Emit&& emit) {
    if (!max_width) {
        std::size_t start = 0;
        while (true) {
            const std::size_t nl = text.find('\n', start);
            const std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
            if (!emit(lines == Lines::count ? std::u32string() : decode_utf8(line))) return;
            if (nl == std::string_view::npos) return;
            start = nl + 1;
        }
    }
    const std::u32string decoded = decode_utf8(text);
    const std::u32string_view all = decoded;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = all.find(U'\n', start);
        if (!wrap_paragraph(all.substr(start, nl == NONE ? NONE : nl - start), *max_width, face, lines, emit)) {
            return;
        }
        if (nl == NONE) return;
        start = nl + 1;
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
    explicit LineScanner(std::u32string_view text) : text_(text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\n') newlines_.push_back(i);
            if (starts_with_at(text, i, OPEN_TAG_START)) opens_.push_back(i);
            if (starts_with_at(text, i, CLOSE_TAG)) closes_.push_back(i);
        }
    }

    // The match found by a search from pos; with non_empty_at_pos, an empty match at pos itself
    // is refused (the rule after an empty match).
    std::optional<Match> search(std::size_t pos, bool non_empty_at_pos) const {
        for (std::size_t s = pos; s <= text_.size(); ++s) {
            if (auto m = match_at(s, non_empty_at_pos && s == pos)) return m;
        }
        return std::nullopt;
    }

private:
    static std::size_t first_at_or_after(const std::vector<std::size_t>& v, std::size_t from) {
        const auto it = std::lower_bound(v.begin(), v.end(), from);
        return it == v.end() ? NONE : *it;
    }

    std::optional<Match> match_at(std::size_t s, bool non_empty) const {
        const std::size_t n = text_.size();
        const std::size_t newline = std::min(first_at_or_after(newlines_, s), n);
        if (const auto tag = match_open_tag(text_, s)) {
            const std::size_t close = first_at_or_after(closes_, tag->end);
            if (close != NONE && close < std::min(first_at_or_after(newlines_, tag->end), n)) {
                return Match{s, close + CLOSE_TAG.size(), true, tag->end, close,
                             tag_color_value(text_.substr(tag->digits_begin,
                                                          tag->digits_end - tag->digits_begin))};
            }
        }
        const std::size_t from = non_empty ? s + 1 : s;
        std::size_t k = first_at_or_after(opens_, from);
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

    std::u32string_view text_;
    std::vector<std::size_t> newlines_, opens_, closes_;
};

// The coloured pieces of one line, handed one at a time to piece(text, colour) until it
// returns false.
template <class Piece>
void for_each_piece(std::u32string_view line, int default_color, Piece&& piece) {
    const LineScanner scanner(line);
    std::size_t pos = 0;
    bool after_empty = false;
    while (pos <= line.size()) {
        const auto m = scanner.search(pos, after_empty);
        if (!m) return;
        const std::u32string_view content =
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
    for_each_line(text, max_width, size == "small" ? nullptr : &face_for(size), Lines::text,
                  [&](std::u32string_view line) {
                      lines.push_back(encode_utf8(line));
                      return true;
                  });
    return lines;
}

std::vector<ColorPiece> PixelFont::parse_color_tags(std::string_view text, int default_color) {
    std::vector<ColorPiece> pieces;
    for_each_piece(decode_utf8(text), default_color, [&](std::u32string_view content, int color) {
        pieces.push_back({encode_utf8(content), color});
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
    if (text.empty()) return;
    const int step = get_line_height(size);
    const bool small = size == "small";
    const FontFace* face = small ? nullptr : &face_for(size);
    const TextBox bounds = small ? SMALL_INK_BOUNDS : face->ink_bounds();
    // A point is on the screen when the engine's rounding (half away from zero) puts it there.
    const double right = pyxel::width() - 0.5;
    const double bottom = pyxel::height() - 0.5;
    double current_y = y;
    for_each_line(text, max_width, face, Lines::text, [&](std::u32string_view line) {
        if (current_y + bounds.top >= bottom) return false;  // this line and all below are off
        if (current_y + bounds.bottom > -0.5) {
            if (small) {
                pyxel::text(x, current_y, encode_utf8(line), col);
            } else {
                double current_x = x;
                for_each_piece(line, col, [&](std::u32string_view piece, int color) {
                    if (current_x + bounds.left >= right) return false;  // the rest is off too
                    const auto [from, to] = visible_columns(current_x, right);
                    const TextRaster& raster = cached_piece(encode_utf8(piece), piece, size, from, to);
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
    for_each_line(text, max_width, size == "small" ? nullptr : &face_for(size), Lines::count,
                  [&](std::u32string_view) {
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
    for_each_line(text, max_width, size == "small" ? nullptr : &face_for(size), Lines::count,
                  [&](std::u32string_view) { return ++lines <= most; });
    if (lines > most) return std::nullopt;
    return lines * step;
}

}  // namespace quenmoor
