// Writes one of the suite's handbooks as PDF from its text.
//   DravikHandbookWriter <text file> <pdf file>
// The text: a line "# Heading" starts a page; "## Heading" a sub-heading; lines
// that follow each other make a paragraph, blank lines end it. A page that is
// full goes on on the next one. The first six pages are the leading pages and
// carry no number; every later page shows its number in the file plus six,
// the number the settings search's help index gives for it.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kLeadingPages = 6;

struct Block {
    enum Kind { Page, Heading, Paragraph } kind;
    QString text;
};

QList<Block> readBlocks(QTextStream &in) {
    QList<Block> blocks;
    QString paragraph;
    auto endParagraph = [&] {
        if (!paragraph.isEmpty()) blocks.append({Block::Paragraph, paragraph});
        paragraph.clear();
    };
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith("## ")) {
            endParagraph();
            blocks.append({Block::Heading, line.mid(3)});
        } else if (line.startsWith("# ")) {
            endParagraph();
            blocks.append({Block::Page, line.mid(2)});
        } else if (line.isEmpty()) {
            endParagraph();
        } else {
            paragraph += (paragraph.isEmpty() ? "" : " ") + line;
        }
    }
    endParagraph();
    return blocks;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: DravikHandbookWriter <text file> <pdf file>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QTextStream in(&source);
    const QList<Block> blocks = readBlocks(in);

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(72);
    pdf.setCreator("Quorvane");
    pdf.setTitle(blocks.isEmpty() ? QString() : blocks.first().text);
    QPainter painter(&pdf);
    if (!painter.isActive()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    const QRect page = painter.viewport();
    const QRect area = page.adjusted(60, 60, -60, -80);
    const QFont title("Sans", 20, QFont::Bold), heading("Sans", 13, QFont::Bold), body("Sans", 10);
    int pageNumber = 1, y = area.top();
    auto footer = [&] {
        if (pageNumber <= kLeadingPages) return;
        painter.setFont(body);
        painter.drawText(QRect(area.left(), page.bottom() - 60, area.width(), 20), Qt::AlignHCenter,
                         QString::number(pageNumber + kLeadingPages));
    };
    auto newPage = [&] {
        footer();
        pdf.newPage();
        ++pageNumber;
        y = area.top();
    };
    bool first = true;
    for (const Block &block : blocks) {
        if (block.kind == Block::Page && !first) newPage();
        first = false;
        const QFont &font = block.kind == Block::Page ? title : block.kind == Block::Heading ? heading : body;
        painter.setFont(font);
        QRect bounds = painter.boundingRect(QRect(area.left(), y, area.width(), area.height()), Qt::TextWordWrap,
                                            block.text);
        if (bounds.bottom() > area.bottom() && y > area.top()) {
            newPage();
            painter.setFont(font);
            bounds = painter.boundingRect(QRect(area.left(), y, area.width(), area.height()), Qt::TextWordWrap,
                                          block.text);
        }
        painter.drawText(bounds, Qt::TextWordWrap, block.text);
        y = bounds.bottom() + (block.kind == Block::Paragraph ? 8 : 12);
    }
    footer();
    painter.end();
    return 0;
}
