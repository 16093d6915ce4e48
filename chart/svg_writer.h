// SVG text: numbers in fixed point, names escaped into well-formed XML, and
// the few elements the chart is made of.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qxchart {

// Fixed-point text with `decimals` digits after the point.
void append_fixed(std::string& out, double value, int decimals);

// Text for an SVG element or attribute, well-formed XML whatever bytes it
// holds: markup characters escaped, anything XML does not allow replaced
// by U+FFFD.
void append_escaped(std::string& out, std::string_view text);

// Writes one SVG document; coordinates and sizes with one decimal.
class SvgWriter {
 public:
  // <svg ...> of `width` by `height` on a white ground.
  SvgWriter(double width, double height);

  // ` name="value"`
  void attribute(const char* name, double value);

  // <name a="1.0" b="2.0"... attributes/>
  void element(const char* name,
               std::initializer_list<std::pair<const char*, double>> numbers,
               std::string_view attributes);

  void line(double x1, double y1, double x2, double y2,
            std::string_view attributes);
  void rect(double x, double y, double width, double height,
            std::string_view attributes);
  void text(double x, double y, const char* anchor, std::string_view words,
            std::string_view extra = "");

  // Markup as it stands, and text escaped.
  void raw(std::string_view markup) { svg_ += markup; }
  void escaped(std::string_view text) { append_escaped(svg_, text); }

  // The document, closed.
  std::string finish();

 private:
  std::string svg_;
};

}  // namespace qxchart
