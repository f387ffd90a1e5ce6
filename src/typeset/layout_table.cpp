#include "typeset/layout.hpp"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "typeset/paginate.hpp"
#include "typeset/structure.hpp"
#include "typeset/typeset.hpp"

namespace kelvarinth::typeset {

namespace {

struct RowRef {
  const Box* row;
  bool header;
};

struct LaidRow {
  size_t start, end;  // its items in the display list
  double height;
  bool header;
};

int columnCount(const std::vector<RowRef>& rows, const Box& table) {
  int count = 0;
  for (const auto& r : rows) {
    int n = 0;
    for (const auto& cell : r.row->children) n += cell->style->colSpan;
    count = std::max(count, n);
  }
  int declared = 0;
  for (const auto& c : table.children) {
    if (c->kind == Box::Kind::Column) declared += c->style->colSpan;
  }
  return std::max(count, declared);
}

// Column widths: col elements first, then the cells of the first row; the columns
// left without a width share what remains (equally in fixed layout, by their content
// otherwise).
std::vector<double> columnWidths(LayoutContext& ctx, const Box& table, const std::vector<RowRef>& rows, int n,
                                 double tableWidth) {
  std::vector<double> widths(n, -1);
  int col = 0;
  for (const auto& c : table.children) {
    if (c->kind != Box::Kind::Column) continue;
    for (int k = 0; k < c->style->colSpan && col < n; ++k, ++col) {
      if (!c->style->width.IsAuto()) widths[col] = c->style->width.Resolve(tableWidth);
    }
  }
  if (!rows.empty()) {
    col = 0;
    for (const auto& cell : rows.front().row->children) {
      if (cell->style->colSpan == 1 && col < n && widths[col] < 0 && !cell->style->width.IsAuto()) {
        Edges e = ResolveEdges(*cell->style, tableWidth);
        widths[col] = cell->style->width.Resolve(tableWidth) + e.padding[Left] + e.padding[Right];
      }
      col += cell->style->colSpan;
    }
  }
  std::vector<double> content(n, 0);
  if (!table.style->tableFixed) {
    for (const auto& r : rows) {
      col = 0;
      for (const auto& cell : r.row->children) {
        if (cell->style->colSpan == 1 && col < n) content[col] = std::max(content[col], MaxContentWidth(ctx, *cell));
        col += cell->style->colSpan;
      }
    }
  }
  double fixed = 0;
  int autoCount = 0;
  double autoContent = 0;
  for (int i = 0; i < n; ++i) {
    if (widths[i] >= 0) fixed += widths[i];
    else {
      ++autoCount;
      autoContent += content[i];
    }
  }
  double remaining = std::max(0.0, tableWidth - fixed);
  for (int i = 0; i < n; ++i) {
    if (widths[i] >= 0) continue;
    widths[i] = autoContent > 0 && !table.style->tableFixed ? remaining * content[i] / autoContent : remaining / autoCount;
  }
  double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
  if (sum > 0 && (sum > tableWidth + 0.01 || autoCount == 0)) {
    for (double& w : widths) w *= tableWidth / sum;
  }
  return widths;
}

void collectRows(const Box& table, std::vector<RowRef>& rows) {
  for (const auto& group : table.children) {
    if (group->kind != Box::Kind::RowGroup) continue;
    for (const auto& row : group->children) rows.push_back({row.get(), group->headerGroup});
  }
  // Header rows come first wherever the group was written.
  std::stable_partition(rows.begin(), rows.end(), [](const RowRef& r) { return r.header; });
}

}  // namespace

Placed LayoutTable(LayoutContext& ctx, const Box& table, double x, double y, double cw, const PageFlow& flow) {
  const Style& ts = *table.style;
  Edges te = ResolveEdges(ts, cw);
  bool collapse = ts.collapseBorders;
  std::vector<RowRef> rows;
  collectRows(table, rows);
  int n = columnCount(rows, table);
  double available = cw - te.margin[Left] - te.margin[Right];
  // In the collapsing model the table's border is shared with the outer cells.
  double frame = collapse ? 0 : te.Inner(Left) + te.Inner(Right);
  double innerWidth;
  if (!ts.width.IsAuto()) {
    innerWidth = ts.width.Resolve(cw) - (collapse ? 0 : te.padding[Left] + te.padding[Right]);
  } else if (ts.tableFixed || n == 0) {
    innerWidth = available - frame;
  } else {
    double natural = 0;
    for (const auto& r : rows) {
      double w = 0;
      for (const auto& cell : r.row->children) w += MaxContentWidth(ctx, *cell);
      natural = std::max(natural, w);
    }
    innerWidth = std::min(available - frame, natural);
  }
  innerWidth = std::max(0.0, innerWidth);
  std::vector<double> widths = columnWidths(ctx, table, rows, n, innerWidth);
  double left = x + te.margin[Left];
  double gridLeft = left + (collapse ? 0 : te.Inner(Left));
  // Column c starts at colX[c]; a right-to-left table puts its first column on the right.
  std::vector<double> colX(n + 1);
  double acc = 0;
  for (int c = 0; c < n; ++c) {
    colX[c] = ts.rtl ? gridLeft + innerWidth - acc - widths[c] : gridLeft + acc;
    acc += widths[c];
  }

  size_t tableStart = ctx.list.items.size();

  // Lays a row's cells out with their top at `top`. With a paginating flow the lines of
  // a tall cell continue on the next pages, and each cell's background and border are
  // drawn on every page it crosses (below the repeated header there).
  struct RowResult {
    LaidRow laid;
    double firstTop;  // the highest first line of any cell (NaN when the cells are empty)
    bool split;
    double overhang;  // how far a collapsed bottom border reaches below the row
  };
  auto layRow = [&](const Box& row, double top, const PageFlow& rowFlow, bool header) {
    size_t rowStart = ctx.list.items.size();
    double rowHeight = row.style->height.unit == Length::Unit::Pt ? row.style->height.value : 0;
    struct CellSpan {
      const Box* cell;
      size_t start;
      double height;
      Rect box;
    };
    std::vector<CellSpan> cells;
    double firstTop = Placed::kNone;
    double overhang = 0;
    int c = 0;
    for (const auto& cellBox : row.children) {
      const Box& cell = *cellBox;
      if (c >= n) break;
      int span = std::min(cell.style->colSpan, n - c);
      double w = 0, cellX = colX[c];
      for (int k = c; k < c + span; ++k) {
        w += widths[k];
        cellX = std::min(cellX, colX[k]);
      }
      c += span;
      Edges e = ResolveEdges(*cell.style, innerWidth);
      double insetL = collapse ? e.border[Left] / 2 : e.border[Left];
      double insetR = collapse ? e.border[Right] / 2 : e.border[Right];
      double insetT = collapse ? e.border[Top] / 2 : e.border[Top];
      double insetB = collapse ? e.border[Bottom] / 2 : e.border[Bottom];
      overhang = std::max(overhang, e.border[Bottom] - insetB);
      size_t cellStart = ctx.list.items.size();
      double contentWidth = std::max(0.0, w - insetL - insetR - e.padding[Left] - e.padding[Right]);
      // Every part of a split cell keeps its padding and border: its lines start below the
      // top ones on a continued page and stop above the bottom ones on every page. A
      // collapsed border straddles the grid line, so all of it must be on the page.
      const PageFlow cellFlow = rowFlow.Enabled()
                                    ? PageFlow(rowFlow.PageHeight(), rowFlow.Reserve() + insetT + e.padding[Top],
                                               e.padding[Bottom] + e.border[Bottom])
                                    : rowFlow;
      Placed p = LayoutBlockContent(ctx, cell, cellX + insetL + e.padding[Left], top + insetT + e.padding[Top],
                                    contentWidth, cellFlow);
      if (!std::isnan(p.firstTop) && (std::isnan(firstTop) || p.firstTop < firstTop)) firstTop = p.firstTop;
      double h = insetT + e.padding[Top] + p.height + e.padding[Bottom] + insetB;
      if (cell.style->height.unit == Length::Unit::Pt) h = std::max(h, cell.style->height.value);
      rowHeight = std::max(rowHeight, h);
      cells.push_back({&cell, cellStart, h, {cellX, top, w, 0}});
    }
    // The parts of the row on each page it crosses, as [top, bottom) on the strip.
    std::vector<std::pair<double, double>> parts;
    double bottom = top + rowHeight;
    // A row held open by a fixed height alone that ends inside the room of a repeated
    // header ends at the page instead, so that the next row starts below that header.
    if (rowFlow.Enabled() && rowFlow.PageOf(bottom - 0.02) > rowFlow.PageOf(top)) {
      const double pageTop = rowFlow.PageOf(bottom - 0.02) * rowFlow.PageHeight();
      if (bottom < pageTop + rowFlow.Reserve() + 0.01) bottom = pageTop;
      rowHeight = bottom - top;
    }
    if (!rowFlow.Enabled() || rowFlow.PageOf(top) == rowFlow.PageOf(bottom - 0.02)) {
      parts.push_back({top, bottom});
    } else {
      // An absurd cell (padding:1e9px) would make millions of parts and header copies.
      if (rowFlow.PageOf(bottom) - rowFlow.PageOf(top) > kMaxPages) {
        throw ConvertError(fmt::format("document longer than {} pages", kMaxPages));
      }
      const double H = rowFlow.PageHeight();
      for (int page = rowFlow.PageOf(top); page <= rowFlow.PageOf(bottom - 0.02); ++page) {
        double from = page == rowFlow.PageOf(top) ? top : page * H + rowFlow.Reserve();
        double to = std::min(bottom, (page + 1) * H - overhang);
        if (to > from + 0.01) parts.push_back({from, to});
      }
    }
    const bool split = parts.size() > 1;
    for (size_t k = cells.size(); k-- > 0;) {
      const CellSpan& cs = cells[k];
      size_t end = k + 1 < cells.size() ? cells[k + 1].start : ctx.list.items.size();
      VerticalAlign va = cs.cell->style->verticalAlign;
      double shift = split ? 0
                     : va == VerticalAlign::Middle ? (rowHeight - cs.height) / 2
                     : va == VerticalAlign::Bottom ? rowHeight - cs.height
                                                   : 0;
      if (shift > 0) ctx.list.TranslateRange(cs.start, end, 0, shift);
      for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        Rect box = cs.box;
        box.y = part->first;
        box.h = part->second - part->first;
        EmitBoxDecoration(ctx.list, cs.start, *cs.cell->style, box, collapse);
      }
    }
    if (row.style->background.Visible()) {
      for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        Rect rowBox{gridLeft, part->first, innerWidth, part->second - part->first};
        ctx.list.items.insert(ctx.list.items.begin() + static_cast<long>(rowStart),
                              FillItem{rowBox, row.style->background, 0});
      }
    }
    return RowResult{{rowStart, ctx.list.items.size(), rowHeight, header}, firstTop, split, overhang};
  };
  auto discard = [&](size_t from) { ctx.list.items.erase(ctx.list.items.begin() + static_cast<long>(from), ctx.list.items.end()); };

  // Header rows come first; they are laid out once and copied to the top of every page
  // the table continues on.
  Placed out;
  double cursor = y + (collapse ? 0 : te.Inner(Top));
  size_t headerCount = 0;
  while (headerCount < rows.size() && rows[headerCount].header) ++headerCount;
  PageFlow unpaginated(0);
  std::vector<LaidRow> headers;
  double headerHeight = 0;
  for (size_t i = 0; i < headerCount; ++i) {
    headers.push_back(layRow(*rows[i].row, headerHeight, unpaginated, true).laid);
    headerHeight += headers.back().height;
  }
  const size_t headerStart = tableStart, headerEnd = ctx.list.items.size();
  // Where the header stands on the strip now (it was laid out at 0).
  double headerTop = 0;
  auto repeatHeader = [&](double pageTop) {
    std::vector<Item> copy(ctx.list.items.begin() + static_cast<long>(headerStart),
                           ctx.list.items.begin() + static_cast<long>(headerEnd));
    for (Item& item : copy) {
      Translate(item, 0, pageTop - headerTop);
      // A reader reads the header once, where the table begins.
      if (auto* text = std::get_if<TextItem>(&item)) text->structure = kArtifact;
      if (auto* image = std::get_if<ImageItem>(&item)) image->structure = kArtifact;
    }
    ctx.list.items.insert(ctx.list.items.end(), copy.begin(), copy.end());
  };
  const bool paginate = flow.Enabled();
  const PageFlow rowFlow(flow.PageHeight(), flow.Reserve() + headerHeight);
  if (headerCount) {
    headerTop = flow.Place(cursor, headerHeight);
    ctx.list.TranslateRange(headerStart, headerEnd, 0, headerTop);
    out.firstTop = headerTop;
    cursor = headerTop + headerHeight;
  }
  // The last page that shows the header: a row that begins on a later page puts it
  // there first.
  int headerPage = headerCount ? flow.PageOf(headerTop) : 0;
  auto headerOn = [&](double pageTop) {
    repeatHeader(pageTop);
    headerPage = flow.PageOf(pageTop);
  };
  for (size_t i = headerCount; i < rows.size(); ++i) {
    const Box& row = *rows[i].row;
    if (paginate && headerCount && flow.PageOf(cursor) > headerPage && flow.AtPageTop(cursor)) {
      // The row before ended exactly at the foot of a page.
      cursor = flow.NextPage(cursor);
      headerOn(cursor);
      cursor += headerHeight;
    }
    size_t mark = ctx.list.items.size();
    RowResult r = layRow(row, 0, unpaginated, false);
    double top = cursor;
    const double pageEnd = (flow.PageOf(cursor) + 1) * flow.PageHeight() - flow.Foot();
    // (Also at the top of a page: a row taller than a page is split, not sliced.)
    if (!paginate || cursor + r.laid.height + r.overhang <= pageEnd + 0.01) {
      // It fits where it is, padding and borders included: moved into place whole.
      ctx.list.TranslateRange(r.laid.start, r.laid.end, 0, top);
    } else {
      // It does not fit in what is left of the page: laid out again where it stands, its
      // lines continuing on the next pages below the repeated header.
      discard(mark);
      top = cursor;
      r = layRow(row, top, rowFlow, false);
      if (!std::isnan(r.firstTop) && flow.PageOf(r.firstTop) > flow.PageOf(top)) {
        // Not even a first line fitted: the whole row starts on the next page.
        discard(mark);
        top = flow.NextPage(cursor);
        if (headerCount && i == headerCount) {
          // The header does not stay behind alone: it moves with the first row.
          ctx.list.TranslateRange(headerStart, headerEnd, 0, top - headerTop);
          headerTop = out.firstTop = top;
          headerPage = flow.PageOf(top);
          top += headerHeight;
        } else if (headerCount) {
          headerOn(top);
          top += headerHeight;
        }
        r = layRow(row, top, rowFlow, false);
      }
      if (headerCount) {
        for (int page = flow.PageOf(top) + 1; page <= flow.PageOf(top + r.laid.height - 0.02); ++page) {
          headerOn(page * flow.PageHeight() + flow.Reserve());
        }
      }
    }
    if (std::isnan(out.firstTop)) out.firstTop = top;
    out.lastBottom = top + r.laid.height;
    cursor = top + r.laid.height;
  }
  // Shared borders are drawn after every background so that no cell covers the half
  // of a neighbour's border that lies on its side of the grid line.
  std::stable_partition(ctx.list.items.begin() + static_cast<long>(tableStart), ctx.list.items.end(),
                        [](const Item& item) { return !std::holds_alternative<BorderItem>(item); });
  double bottom = cursor + (collapse ? 0 : te.Inner(Bottom));
  out.height = bottom - y;
  Rect frameBox{left, y, innerWidth + frame, out.height};
  if (collapse) frameBox = {gridLeft, std::isnan(out.firstTop) ? y : out.firstTop, innerWidth, cursor - (std::isnan(out.firstTop) ? y : out.firstTop)};
  EmitBoxDecoration(ctx.list, collapse ? ctx.list.items.size() : tableStart, ts, frameBox, collapse);
  return out;
}

}  // namespace kelvarinth::typeset
