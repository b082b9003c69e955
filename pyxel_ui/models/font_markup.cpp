// Colour mark-up, wrapping and drawing of whole texts. The mark-up is scanned by hand: every
// step moves forward, so a malformed tag can never stall the wrapping.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

std::vector<WordSegment> tokenise(std::u32string_view para) {
    std::vector<WordSegment> segments;
    std::optional<std::u32string_view> color;
    std::size_t next_blank = NONE, next_open = NONE, next_close = NONE;
    bool blank_done = false, open_done = false, close_done = false;  // no further match at all
    std::size_t p = 0;
    while (p < para.size()) {
        if (para[p] == U'<') {
            if (const auto tag = match_open_tag(para, p)) {
                color = para.substr(tag->digits_begin, tag->digits_end - tag->digits_begin);
                p = tag->end;
                continue;
            }
            if (starts_with_at(para, p, CLOSE_TAG)) {
                color.reset();
                p += CLOSE_TAG.size();
                continue;
            }
        }
        // The word ends at the first blank at or after p, the first "<color:" after p (never at
        // p, so a malformed tag is text and p always advances) or the first "</color>".
        auto next = [&](std::u32string_view what, std::size_t from, std::size_t& cached,
                        bool& done) {
            if (done) return NONE;
            if (cached == NONE || cached < from) {
                cached = para.find(what, from);
                if (cached == NONE) done = true;
            }
            return cached;
        };
        const std::size_t blank = next(BLANK, p, next_blank, blank_done);
        const std::size_t open = next(OPEN_TAG_START, p + 1, next_open, open_done);
        const std::size_t close = next(CLOSE_TAG, p, next_close, close_done);
        const std::size_t end = std::min({blank, open, close, para.size()});
        if (end > p) segments.push_back({para.substr(p, end - p), color});
        if (end == blank) {
            segments.push_back({BLANK, color});
            p = blank + 1;
        } else {
            p = end;
        }
    }
    return segments;
}

std::string emit_line(const std::vector<WordSegment>& line) {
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
    return encode_utf8(out);
}

int segment_width(const FontFace* face, std::u32string_view text) {
    if (face == nullptr) return static_cast<int>(text.size()) * 4;
    const TextBox box = face->text_box(text);
    return box.right - box.left;
}

void wrap_paragraph(std::u32string_view para, int max_width, const FontFace* face,
                    std::vector<std::string>& lines) {
    if (para.empty()) {
        lines.emplace_back();
        return;
    }
    std::vector<WordSegment> current;
    long long current_width = 0;
    for (const WordSegment& seg : tokenise(para)) {
        const int w = segment_width(face, seg.text);
        if (current_width + w > max_width && !current.empty()) {
            lines.push_back(emit_line(current));
            current.clear();
            current_width = 0;
        }
        current.push_back(seg);
        current_width += w;
    }
    if (!current.empty()) lines.push_back(emit_line(current));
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

}  // namespace

std::vector<std::string> PixelFont::wrap_text(std::string_view text,
                                              std::optional<int> max_width,
                                              std::string_view size) const {
    std::vector<std::string> lines;
    if (!max_width) {
        std::size_t start = 0;
        while (true) {
            const std::size_t nl = text.find('\n', start);
            lines.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
        return lines;
    }
    const FontFace* face = size == "small" ? nullptr : &face_for(size);
    const std::u32string decoded = decode_utf8(text);
    const std::u32string_view all = decoded;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = all.find(U'\n', start);
        wrap_paragraph(all.substr(start, nl == NONE ? NONE : nl - start), *max_width, face, lines);
        if (nl == NONE) break;
        start = nl + 1;
    }
    return lines;
}

std::vector<ColorPiece> PixelFont::parse_color_tags(std::string_view text, int default_color) {
    std::vector<ColorPiece> pieces;
    const std::u32string decoded = decode_utf8(text);
    const std::u32string_view line = decoded;
    const LineScanner scanner(line);
    std::size_t pos = 0;
    bool after_empty = false;
    while (pos <= line.size()) {
        const auto m = scanner.search(pos, after_empty);
        if (!m) break;
        const std::u32string_view content =
            line.substr(m->content_begin, m->content_end - m->content_begin);
        if (m->tagged) {
            pieces.push_back({encode_utf8(content), m->color});
        } else if (!content.empty()) {
            pieces.push_back({encode_utf8(content), default_color});
        }
        after_empty = m->end == m->begin;
        pos = m->end;
    }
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
    double current_y = y;
    for (const std::string& line : wrap_text(text, max_width, size)) {
        if (small) {
            pyxel::text(x, current_y, line, col);
        } else {
            double current_x = x;
            for (const ColorPiece& piece : parse_color_tags(line, col)) {
                const TextRaster& raster = cache_text(piece.text, size);
                for (const InkOffset& ink : raster.pixels) {
                    const TextPixel p{current_x + ink.x, current_y + ink.y, piece.color};
                    pyxel::pset(p.x, p.y, p.color);
                    out.push_back(p);
                }
                current_x += raster.width;
            }
        }
        current_y += step;
    }
}

int PixelFont::get_text_height(std::string_view text, std::string_view size,
                               std::optional<int> max_width) const {
    return static_cast<int>(wrap_text(text, max_width, size).size()) * get_line_height(size);
}

}  // namespace quenmoor
