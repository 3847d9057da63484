#pragma once
// A strip of square icons addressed by index, and the pictures built into the window: the command images
// (indexes 0 to 9) and the list's status images (0 to 6).

#include <QIcon>
#include <QPixmap>

#include <vector>

class TImageList {
public:
    int Width = 16;
    int Height = 16;

    [[nodiscard]] int Count() const { return static_cast<int>(m_images.size()); }
    // A null icon for an index outside the list (-1: no image).
    [[nodiscard]] QIcon Icon(int index) const;
    [[nodiscard]] QPixmap Pixmap(int index) const;
    void Clear() { m_images.clear(); }
    void Add(const QPixmap& image) { m_images.push_back(image); }

private:
    std::vector<QPixmap> m_images;
};

// Command images: 0 new URL, 1 start, 2 stop, 3 up, 4 down, 5 delete, 6 find again, 7 stay on top,
// 8 settings, 9 help.
void MakeToolBarImages(TImageList& list);
// Status images: 0 downloading, 1 complete, 2 failed, 3 analysing, 4 stop requested, 5 stopped,
// 6 waiting or ready.
void MakeListImages(TImageList& list);
