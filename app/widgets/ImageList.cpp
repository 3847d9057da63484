/*
 * Serves 16×16 pictures by index and draws the built-in sets. Icon and Pixmap read a stored vector
 * of pixmaps and return a null value for any index outside it. Draw gives each painting lambda a
 * fresh transparent, antialiased canvas, and the shape helpers hold the strokes that several
 * images share. Each Make function clears the list, sets the size to 16 and adds its images in a
 * fixed order, so the order of the Add calls is the index callers use.
 */
#include "app/widgets/ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <functional>

// Builds the icon from the stored pixmap; -1, or any index at or past Count(), gives a null QIcon.
QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return QIcon(m_images[static_cast<size_t>(index)]);
}

// Same bounds rule as Icon, returning a null QPixmap outside the list.
QPixmap TImageList::Pixmap(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_images[static_cast<size_t>(index)];
}

namespace {

const QColor Green(46, 160, 67);
const QColor Red(210, 48, 48);
const QColor Blue(40, 110, 200);
const QColor Orange(230, 140, 20);
const QColor Grey(110, 110, 120);

// Every image starts fully transparent, so pixels the lambda leaves unpainted show the toolbar or
// row behind them.
QPixmap Draw(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return pixmap;
}

// The up shape has its point at y 1.5 and its shaft down to 14.5; the down shape mirrors it
// vertically about y 8. The outline is the fill colour darkened by a factor of 1.4.
void Arrow(QPainter& p, const QColor& color, bool up)
{
    QPolygonF shape;
    if (up)
        shape << QPointF(8, 1.5) << QPointF(14.5, 8) << QPointF(10.5, 8) << QPointF(10.5, 14.5) << QPointF(5.5, 14.5)
              << QPointF(5.5, 8) << QPointF(1.5, 8);
    else
        shape << QPointF(8, 14.5) << QPointF(14.5, 8) << QPointF(10.5, 8) << QPointF(10.5, 1.5) << QPointF(5.5, 1.5)
              << QPointF(5.5, 8) << QPointF(1.5, 8);
    p.setPen(QPen(color.darker(140), 1));
    p.setBrush(color);
    p.drawPolygon(shape);
}

// Two diagonals 3 pixels wide with round caps, from corner to corner inside a 3.5 pixel margin.
void Cross(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

// A lens of radius 4.5 centred at 6.5,6.5 with a half-opaque white face (alpha 200). The handle
// runs from 10,10 out to the lower right corner.
void Magnifier(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color, 2));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(color.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
}

// A white face of radius 6.5 with two hands from the centre: one straight up and one short, toward
// the lower right.
void Clock(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color.darker(140), 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(QPen(color.darker(160), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

// Two rounded bars 3.5 wide and 11 tall, with no outline.
void Bars(QPainter& p, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(3.5, 2.5, 3.5, 11), 1, 1);
    p.drawRoundedRect(QRectF(9, 2.5, 3.5, 11), 1, 1);
}

} // namespace

void MakeToolBarImages(TImageList& list)
{
    // Clearing first means a second call rebuilds the set, not appends to it.
    list.Clear();
    list.Width = list.Height = 16;
    // A page with its top right corner cut off from 9.5,1.5 to 12.5,4.5, and a green plus over its
    // lower right corner.
    list.Add(Draw([](QPainter& p) {
        QPainterPath page;
        page.moveTo(2.5, 1.5);
        page.lineTo(9.5, 1.5);
        page.lineTo(12.5, 4.5);
        page.lineTo(12.5, 14.5);
        page.lineTo(2.5, 14.5);
        page.closeSubpath();
        p.setPen(QPen(Grey, 1));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.setPen(QPen(Green, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11.5, 8), QPointF(11.5, 15));
        p.drawLine(QPointF(8, 11.5), QPointF(15, 11.5));
    }));
    list.Add(Draw([](QPainter& p) {
        QPolygonF play;
        play << QPointF(4, 2) << QPointF(14, 8) << QPointF(4, 14);
        p.setPen(QPen(Green.darker(140), 1));
        p.setBrush(Green);
        p.drawPolygon(play);
    }));
    list.Add(Draw([](QPainter& p) {
        p.setPen(QPen(Red.darker(140), 1));
        p.setBrush(Red);
        p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
    }));
    list.Add(Draw([](QPainter& p) { Arrow(p, Blue, true); }));
    list.Add(Draw([](QPainter& p) { Arrow(p, Blue, false); }));
    list.Add(Draw([](QPainter& p) { Cross(p, Red); }));
    list.Add(Draw([](QPainter& p) {
        Magnifier(p, Blue);
        p.setPen(QPen(Green, 1.6));
        // drawArc takes angles in sixteenths of a degree: the arc starts at 30° and spans 280°,
        // leaving an 80° gap.
        p.drawArc(QRectF(3.5, 3.5, 6, 6), 30 * 16, 280 * 16);
    }));
    list.Add(Draw([](QPainter& p) {
        p.setPen(QPen(Grey, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(8, 15));
        p.setPen(QPen(Red.darker(140), 1));
        p.setBrush(Red);
        p.drawEllipse(QPointF(8, 5.5), 4.5, 4.5);
    }));
    list.Add(Draw([](QPainter& p) {
        p.setPen(QPen(Grey, 2.5, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 8; ++i) {
            // Eight spokes at 45° steps, each running from radius 4.5 to 6.5 around 8,8, under a
            // ring of radius 3.8.
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a)),
                QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)));
        }
        p.setPen(QPen(Grey, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 3.8, 3.8);
    }));
    list.Add(Draw([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Blue);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        QFont font = p.font();
        // A bold 12-pixel glyph, centred on the whole 16×16 canvas over a blue disc of radius 7.
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    }));
}

void MakeListImages(TImageList& list)
{
    // Same order rule as the toolbar set: the Add order fixes each status image's index.
    list.Clear();
    list.Width = list.Height = 16;
    list.Add(Draw([](QPainter& p) { Arrow(p, Green, false); }));
    list.Add(Draw([](QPainter& p) {
        p.setPen(QPen(Green, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPolygonF tick;
        tick << QPointF(2.5, 8.5) << QPointF(6.5, 12.5) << QPointF(13.5, 3.5);
        p.drawPolyline(tick);
    }));
    list.Add(Draw([](QPainter& p) { Cross(p, Red); }));
    list.Add(Draw([](QPainter& p) { Magnifier(p, Orange); }));
    list.Add(Draw([](QPainter& p) { Bars(p, Orange); }));
    list.Add(Draw([](QPainter& p) { Bars(p, Blue); }));
    list.Add(Draw([](QPainter& p) { Clock(p, Grey); }));
}
