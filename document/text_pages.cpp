#include "document/text_pages.h"

#include <algorithm>
#include <utility>

std::vector<GreyPicture> drawTextPages(const std::vector<TextPage>& textPages, unsigned dots, TextRenderer& renderer) {
  const TextCell& cell = renderer.cell();
  std::vector<GreyPicture> pages;
  // A page holds at most the longest page's lines; a longer text goes on
  // on the next page, straight after it on the roll.
  const std::size_t perPage = kLongestPageDots / cell.height;
  for (const TextPage& text : textPages) {
    for (std::size_t first = 0; first < text.lines.size(); first += perPage) {
      std::size_t count = std::min(perPage, text.lines.size() - first);
      GreyPicture page;
      page.width = dots;
      page.height = static_cast<unsigned>(count) * cell.height;
      page.pixels.assign(static_cast<std::size_t>(page.width) * page.height, 0xFF);
      for (std::size_t i = 0; i < count; ++i)
        renderer.drawLine(&page, static_cast<unsigned>(i) * cell.height, 0, text.lines[first + i]);
      pages.push_back(std::move(page));
    }
  }
  return pages;
}
