/*
 * Joins PDF documents by copying their objects under new numbers and building one page tree,
 * catalogue, cross-reference table and trailer around them. For each document a Reader finds and
 * parses the objects, walk_pages lists the pages with their inherited attributes filled in, and
 * renumbered rewrites the references. The results gather in the list carried, which lay_over may
 * extend with the pages of a second PDF drawn on top, before everything is written out in one
 * pass. A single running counter, next, hands out the numbers across all the documents and the
 * layer, so they cannot clash.
 */
#include "services/pdf_join.h"

#include <QHash>
#include <QSet>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

namespace {

[[noreturn]] void fail(const char* what) {
    throw PdfJoinError(std::string("PDF ilegible: ") + what);
}

// One PDF object, as far as joining needs to see it: containers are parsed,
// every other value is kept as written.
struct Value {
    enum class Kind { atom, array, dict, ref };
    Kind kind = Kind::atom;
    QByteArray raw;           // atom: number, string, name, true, false or null
    std::vector<Value> items; // array: the items; dict: key, value, key, value, …
    int num = 0;              // ref

    static Value atom(QByteArray text) {
        Value v;
        v.raw = std::move(text);
        return v;
    }
    static Value ref(int n) {
        Value v;
        v.kind = Kind::ref;
        v.num = n;
        return v;
    }
    static Value dict() {
        Value v;
        v.kind = Kind::dict;
        return v;
    }

    // Keys are compared with their leading slash. The pointer leads into items, so a later set or
    // remove on the same dictionary may leave it dangling. An atom or a reference has no items and
    // gives null.
    const Value* get(const char* key) const {
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            if (items[i].raw == key) {
                return &items[i + 1];
            }
        }
        return nullptr;
    }
    // A key that is there already keeps its place and gets the new value, so a dictionary never
    // gains a second entry for it here.
    void set(const char* key, Value value) {
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            if (items[i].raw == key) {
                items[i + 1] = std::move(value);
                return;
            }
        }
        items.push_back(atom(key));
        items.push_back(std::move(value));
    }
    void remove(const char* key) {
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            if (items[i].raw == key) {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i),
                            items.begin() + static_cast<std::ptrdiff_t>(i + 2));
                return;
            }
        }
    }
};

// A stream of no bytes is still a stream: the code that writes objects and lay_over ask whether
// the optional is set, not whether it holds anything.
struct Object {
    Value value;
    std::optional<QByteArray> stream; // the stream's bytes, as stored
};

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(char c) {
    return is_space(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}' || c == '/' || c == '%';
}

// Accepts digits only, so "-1", "1.5" and an empty token are refused. The reader asks this before
// it converts a token to a number.
bool is_integer(const QByteArray& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Reads one document: its cross-reference table, its trailer and, on demand,
// its objects.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : data_(data) {
        // The last occurrence counts, because the position of the table stands at the end of the
        // file. The 9 below is the length of the word.
        const qsizetype start_xref = data_.lastIndexOf("startxref");
        if (start_xref < 0) {
            fail("falta startxref");
        }
        pos_ = start_xref + 9;
        const QByteArray offset = token();
        if (!is_integer(offset)) {
            fail("startxref sin posición");
        }
        pos_ = offset.toLongLong();
        // A position beyond the data gives an empty token and ends here. So does a file that keeps
        // its table in a cross-reference stream, where an object number stands in place of the
        // word.
        if (token() != "xref") {
            fail("tabla de referencias no admitida");
        }
        // Each section starts with its first object number and its count, followed by that many
        // entries of three tokens. After "5 2" the entries belong to objects 5 and 6. Free entries
        // are checked but not stored, so asking for such an object fails later.
        for (;;) {
            const qsizetype before = pos_;
            const QByteArray first = token();
            if (first == "trailer") {
                break;
            }
            const QByteArray count = token();
            if (!is_integer(first) || !is_integer(count)) {
                fail("tabla de referencias dañada");
            }
            const int from = first.toInt();
            const int n = count.toInt();
            for (int i = 0; i < n; ++i) {
                const QByteArray at = token();
                token(); // generation
                const QByteArray kind = token();
                if (!is_integer(at) || (kind != "n" && kind != "f")) {
                    fail("tabla de referencias dañada");
                }
                if (kind == "n") {
                    offsets_[from + i] = at.toLongLong();
                }
            }
            if (pos_ == before) {
                fail("tabla de referencias dañada");
            }
        }
        trailer_ = parse_value();
        // Objects listed only in an earlier table (/Prev) or in a cross-reference stream
        // (/XRefStm) would be missing from offsets_, and encrypted content could not be carried
        // over as it is stored.
        if (trailer_.kind != Value::Kind::dict || trailer_.get("/Prev") != nullptr ||
            trailer_.get("/Encrypt") != nullptr || trailer_.get("/XRefStm") != nullptr) {
            fail("documento cifrado o actualizado");
        }
    }

    const Value& trailer() const { return trailer_; }
    const std::map<int, qsizetype>& offsets() const { return offsets_; }

    // Parses an object on first use and keeps it. The returned reference stays good while further
    // objects are read, because a std::map does not move its elements; walk_pages relies on that
    // across its recursion. The call moves pos_, so nothing may count on the position after it.
    const Object& object(int num) {
        const auto done = objects_.find(num);
        if (done != objects_.end()) {
            return done->second;
        }
        const auto at = offsets_.find(num);
        if (at == offsets_.end()) {
            fail("falta un objeto");
        }
        // Reading one object leads to another only through a stream's /Length. If object 7 gave
        // its length as "7 0 R", the calls would never end without this check.
        if (reading_.contains(num)) {
            fail("objeto que se contiene a sí mismo");
        }
        reading_.insert(num);
        pos_ = at->second;
        const QByteArray number = token();
        token(); // generation
        if (!is_integer(number) || number.toInt() != num || token() != "obj") {
            fail("objeto fuera de su sitio");
        }
        Object object;
        object.value = parse_value();
        const qsizetype after_value = pos_;
        if (token() == "stream") {
            // The token ended right behind the word "stream". One line end, CR LF or LF, belongs
            // to the keyword; skipping white space in general would eat stream bytes that happen
            // to look like it.
            if (pos_ < data_.size() && data_[pos_] == '\r') {
                ++pos_;
            }
            if (pos_ < data_.size() && data_[pos_] == '\n') {
                ++pos_;
            }
            const qsizetype start = pos_;
            const Value* length = object.value.get("/Length");
            qsizetype size = -1;
            if (length != nullptr && length->kind == Value::Kind::atom && is_integer(length->raw)) {
                size = length->raw.toLongLong();
            } else if (length != nullptr && length->kind == Value::Kind::ref) {
                // This nested read moves pos_, which is why start was taken before it and the
                // bytes are cut out from start.
                const Value& stored = this->object(length->num).value;
                if (stored.kind == Value::Kind::atom && is_integer(stored.raw)) {
                    size = stored.raw.toLongLong();
                }
            }
            if (size < 0 || start + size > data_.size()) {
                fail("flujo sin longitud");
            }
            object.stream = data_.mid(start, size);
        } else {
            pos_ = after_value;
        }
        reading_.remove(num);
        return objects_.emplace(num, std::move(object)).first->second;
    }

    // Resolves a reference; any other value is itself.
    const Value& resolve(const Value& value) {
        return value.kind == Value::Kind::ref ? object(value.num).value : value;
    }

private:
    // Passes over white space and comments, which run from % to the end of the line. Strings and
    // stream bytes are read without it, so a % inside them is kept.
    void skip_space() {
        while (pos_ < data_.size()) {
            const char c = data_[pos_];
            if (is_space(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') {
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    // A bare word or number.
    QByteArray token() {
        // The delimiter that ends the word stays unread: from "R/Type" comes "R". The result is
        // empty when a delimiter or the end of the data comes first, and the callers' checks then
        // refuse it.
        skip_space();
        const qsizetype start = pos_;
        while (pos_ < data_.size() && !is_delimiter(data_[pos_])) {
            ++pos_;
        }
        return data_.mid(start, pos_ - start);
    }

    // Reads the value at pos_ and leaves pos_ just behind it, calling itself for the contents of
    // arrays and dictionaries. "<<" has to be tested before the single "<" of a hexadecimal
    // string. Strings and names keep their delimiters and escapes, so write_value can put them out
    // unchanged.
    Value parse_value() {
        skip_space();
        if (pos_ >= data_.size()) {
            fail("fin inesperado");
        }
        const char c = data_[pos_];
        if (c == '<' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
            pos_ += 2;
            Value dict = Value::dict();
            for (;;) {
                skip_space();
                if (data_.mid(pos_, 2) == ">>") {
                    pos_ += 2;
                    return dict;
                }
                // At the end of the data this call throws, so a dictionary that is never closed
                // ends the loop as well; the array below works the same way.
                Value key = parse_value();
                if (key.kind != Value::Kind::atom || !key.raw.startsWith('/')) {
                    fail("clave de diccionario");
                }
                dict.items.push_back(std::move(key));
                dict.items.push_back(parse_value());
            }
        }
        if (c == '[') {
            ++pos_;
            Value array;
            array.kind = Value::Kind::array;
            for (;;) {
                skip_space();
                if (pos_ < data_.size() && data_[pos_] == ']') {
                    ++pos_;
                    return array;
                }
                array.items.push_back(parse_value());
            }
        }
        if (c == '(') {
            const qsizetype start = pos_++;
            int depth = 1;
            while (pos_ < data_.size() && depth > 0) {
                const char s = data_[pos_++];
                // The character after a backslash is skipped, so an escaped parenthesis does not
                // count. Plain ones nest: in "(a(b)c)" depth goes 1, 2, 1, 0 and the string ends
                // at the last one.
                if (s == '\\') {
                    ++pos_;
                } else if (s == '(') {
                    ++depth;
                } else if (s == ')') {
                    --depth;
                }
            }
            if (depth > 0) {
                fail("cadena sin cerrar");
            }
            return Value::atom(data_.mid(start, pos_ - start));
        }
        if (c == '<') {
            const qsizetype end = data_.indexOf('>', pos_);
            if (end < 0) {
                fail("cadena sin cerrar");
            }
            const qsizetype start = pos_;
            pos_ = end + 1;
            return Value::atom(data_.mid(start, pos_ - start));
        }
        if (c == '/') {
            const qsizetype start = pos_++;
            while (pos_ < data_.size() && !is_delimiter(data_[pos_])) {
                ++pos_;
            }
            return Value::atom(data_.mid(start, pos_ - start));
        }
        if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') {
            fail("delimitador inesperado");
        }
        const QByteArray word = token();
        if (word.isEmpty()) {
            fail("valor vacío");
        }
        if (is_integer(word)) {
            // "12 0 R" is one reference.
            const qsizetype after = pos_;
            const QByteArray generation = token();
            if (is_integer(generation) && token() == "R") {
                // The generation is dropped, since the joined file writes every object with
                // generation 0.
                return Value::ref(word.toInt());
            }
            // Integers in a row need not be a reference. In "[0 0 595 842]" the first 0 is
            // followed by another 0 and then 595 instead of R, so only that first 0 is taken and
            // the rest is read again.
            pos_ = after;
        }
        return Value::atom(word);
    }

    // Not a copy: the document's bytes must outlive the Reader.
    const QByteArray& data_;
    qsizetype pos_ = 0;
    std::map<int, qsizetype> offsets_;
    std::map<int, Object> objects_;
    QSet<int> reading_;
    Value trailer_;
};

// Object numbers of one document in the joined one; 0 where an object is
// not carried over, so that references to it read as null.
using Numbers = QHash<int, int>;

// Returns a deep copy with each reference translated. With 7 mapped to 31 and 9 not carried over,
// "[7 0 R 9 0 R]" becomes "[31 0 R null]". Apply it once to a value: old and new numbers overlap,
// so a second pass would point the references at other objects.
Value renumbered(const Value& value, const Numbers& numbers) {
    if (value.kind == Value::Kind::ref) {
        const int num = numbers.value(value.num, 0);
        return num > 0 ? Value::ref(num) : Value::atom("null");
    }
    if (value.kind == Value::Kind::atom) {
        return value;
    }
    Value copy;
    copy.kind = value.kind;
    copy.items.reserve(value.items.size());
    for (const Value& item : value.items) {
        copy.items.push_back(renumbered(item, numbers));
    }
    return copy;
}

// The separators matter, as atoms are written bare: without them the items 12 and 13 would read
// back as 1213, and the key /Length with the value 5 as the name /Length5.
void write_value(QByteArray& out, const Value& value) {
    switch (value.kind) {
    case Value::Kind::atom:
        out += value.raw;
        return;
    case Value::Kind::ref:
        out += QByteArray::number(value.num);
        out += " 0 R";
        return;
    case Value::Kind::array:
        out += '[';
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0) {
                out += ' ';
            }
            write_value(out, value.items[i]);
        }
        out += ']';
        return;
    case Value::Kind::dict:
        out += "<<";
        for (std::size_t i = 0; i + 1 < value.items.size(); i += 2) {
            out += value.items[i].raw;
            out += ' ';
            write_value(out, value.items[i + 1]);
            out += '\n';
        }
        out += ">>";
        return;
    }
}

// The attributes a page takes from its page-tree nodes when it lacks them.
constexpr const char* inherited_keys[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

// Filled by walk_pages in reading order. The dictionaries still hold the numbers of their own
// document, so they must pass through renumbered before they are carried over.
struct PageTreeWalk {
    std::vector<std::pair<int, Value>> pages; // object number, dictionary with inherited keys
    QSet<int> nodes;                          // the tree's inner nodes
};

// Goes down the tree depth first. inherited is passed by value, so what one branch adds does not
// reach its siblings. A node counts as a page only when its /Type says so; any other is taken for
// an inner node and must have /Kids.
void walk_pages(Reader& reader, int num, Value inherited, PageTreeWalk& walk, int depth) {
    if (depth > 64 || walk.nodes.contains(num)) {
        fail("árbol de páginas dañado");
    }
    const Value& node = reader.object(num).value;
    if (node.kind != Value::Kind::dict) {
        fail("árbol de páginas dañado");
    }
    const Value* type = node.get("/Type");
    if (type != nullptr && type->raw == "/Page") {
        Value page = node;
        for (std::size_t i = 0; i + 1 < inherited.items.size(); i += 2) {
            // The page's own entry wins over an inherited one, and that of a nearer node over one
            // further up: with /Rotate 90 at the root and 0 on a node below it, the pages under
            // that node get 0.
            if (page.get(inherited.items[i].raw.constData()) == nullptr) {
                page.set(inherited.items[i].raw.constData(), inherited.items[i + 1]);
            }
        }
        walk.pages.emplace_back(num, std::move(page));
        return;
    }
    // Entered before its kids are visited, so a kid that points back to a node above it is caught
    // on entry.
    walk.nodes.insert(num);
    for (const char* key : inherited_keys) {
        if (const Value* own = node.get(key)) {
            inherited.set(key, *own);
        }
    }
    const Value* kids = node.get("/Kids");
    if (kids == nullptr) {
        fail("árbol de páginas dañado");
    }
    for (const Value& kid : reader.resolve(*kids).items) {
        if (kid.kind != Value::Kind::ref) {
            fail("árbol de páginas dañado");
        }
        walk_pages(reader, kid.num, inherited, walk, depth + 1);
    }
}

// Gives "1.7" for a document that starts with "%PDF-1.7"; the 5 is the length of "%PDF-".
QByteArray header_version(const QByteArray& document) {
    if (!document.startsWith("%PDF-")) {
        fail("no es un PDF");
    }
    qsizetype end = 5;
    while (end < document.size() && !is_space(document[end])) {
        ++end;
    }
    return document.mid(5, end - 5);
}

// Carries the layer's objects over and makes each of its pages a form that
// the joined page of the same number draws last. The page's own content is
// wrapped in q and Q, so that whatever state it leaves behind (a flipped
// coordinate system, a clip) does not move the layer.
void lay_over(const QByteArray& layer_pdf, std::vector<std::pair<int, Object>>& carried,
              const std::vector<std::size_t>& page_slots, int& next) {
    // Called for its check alone, which throws when the layer does not start as a PDF.
    header_version(layer_pdf);
    Reader reader(layer_pdf);
    const Value* root_ref = reader.trailer().get("/Root");
    if (root_ref == nullptr || root_ref->kind != Value::Kind::ref) {
        fail("capa sin catálogo");
    }
    const Value catalog = reader.object(root_ref->num).value;
    const Value* pages_ref = catalog.get("/Pages");
    if (pages_ref == nullptr || pages_ref->kind != Value::Kind::ref) {
        fail("capa sin páginas");
    }
    PageTreeWalk walk;
    walk_pages(reader, pages_ref->num, Value::dict(), walk, 0);
    // The pages are matched by position, the layer's page i going onto page_slots[i], so both
    // counts have to agree.
    if (walk.pages.size() != page_slots.size()) {
        fail("la capa no tiene las mismas páginas");
    }

    // Where each object of the joined file stands in carried.
    QHash<int, std::size_t> slot_of;
    for (std::size_t i = 0; i < carried.size(); ++i) {
        slot_of.insert(carried[i].first, i);
    }
    // Follows one reference inside the joined file and returns a copy, because carried may move
    // its objects as it grows. slot_of was filled before the layer's objects arrive, which is
    // enough for the references the documents' own pages hold.
    const auto resolved = [&](const Value& value) -> Value {
        if (value.kind != Value::Kind::ref) {
            return value;
        }
        const auto at = slot_of.constFind(value.num);
        return at == slot_of.cend() ? Value::atom("null") : carried[*at].second.value;
    };

    // The layer's catalogue, tree nodes and pages stay behind. What its pages draw comes from the
    // dictionaries in walk, and a reference to any of the skipped objects turns into null.
    QSet<int> skipped{root_ref->num};
    for (const int node : walk.nodes) {
        skipped.insert(node);
    }
    for (const auto& [num, page] : walk.pages) {
        skipped.insert(num);
    }
    Numbers numbers;
    for (const auto& [num, offset] : reader.offsets()) {
        if (!skipped.contains(num)) {
            numbers.insert(num, next++);
        }
    }
    QHash<int, std::size_t> layer_slot;
    // A second pass, because an object may refer to one with a higher number; rewriting it before
    // all the numbers are given out would turn that reference into null.
    for (const auto& [num, offset] : reader.offsets()) {
        if (skipped.contains(num)) {
            continue;
        }
        const Object& object = reader.object(num);
        layer_slot.insert(numbers.value(num), carried.size());
        carried.emplace_back(numbers.value(num),
                             Object{renumbered(object.value, numbers), object.stream});
    }

    const auto stream_object = [&](const QByteArray& bytes) {
        Value dict = Value::dict();
        dict.set("/Length", Value::atom(QByteArray::number(bytes.size())));
        const int num = next++;
        carried.emplace_back(num, Object{std::move(dict), bytes});
        return num;
    };
    // One stream serves all the pages. The parts of a /Contents array are read as one continuous
    // stream, so this q is closed by the Q at the head of each page's drawing stream.
    const int open_num = stream_object("q\n");

    for (std::size_t i = 0; i < page_slots.size(); ++i) {
        const Value layer_page = renumbered(walk.pages[i].second, numbers);
        const Value* layer_contents = layer_page.get("/Contents");
        // The layer page's content streams in drawing order. A page without /Contents gives none,
        // and then nothing is laid over its counterpart.
        std::vector<int> streams;
        if (layer_contents != nullptr && layer_contents->kind == Value::Kind::ref) {
            streams.push_back(layer_contents->num);
        } else if (layer_contents != nullptr && layer_contents->kind == Value::Kind::array) {
            for (const Value& item : layer_contents->items) {
                if (item.kind == Value::Kind::ref) {
                    streams.push_back(item.num);
                }
            }
        }
        // Renumbered already, so a reference among them stays good.
        Value layer_resources = Value::dict();
        if (const Value* own = layer_page.get("/Resources")) {
            layer_resources = *own;
        }
        Value box = Value::atom("null");
        if (const Value* media = layer_page.get("/MediaBox")) {
            box = *media;
        }

        // A copy: carried grows below.
        const Value page = carried[page_slots[i]].second.value;
        Value resources = Value::dict();
        if (const Value* own = page.get("/Resources")) {
            resources = resolved(*own);
        }
        if (resources.kind != Value::Kind::dict) {
            resources = Value::dict();
        }
        Value xobjects = Value::dict();
        if (const Value* own = resources.get("/XObject")) {
            xobjects = resolved(*own);
        }
        if (xobjects.kind != Value::Kind::dict) {
            xobjects = Value::dict();
        }
        // For a layer page with one stream this becomes Q, then "q /TavrinLayer0 Do Q". The line
        // break in front keeps the Q apart from the last word of the page's own content.
        QByteArray draw = "\nQ\n";
        int n = 0;
        for (const int stream : streams) {
            const auto at = layer_slot.constFind(stream);
            // A reference that leads to an object without stream bytes, an array of streams for
            // instance, is refused as well.
            if (at == layer_slot.cend() || !carried[*at].second.stream) {
                fail("capa sin contenido");
            }
            // Forms of their own, not the stream objects made forms: two
            // pages of the layer may share a stream with different resources.
            Object form = carried[*at].second;
            form.value.set("/Type", Value::atom("/XObject"));
            form.value.set("/Subtype", Value::atom("/Form"));
            // Cuts the form off at the layer page's own sheet. No /Matrix is set, so the layer is
            // drawn in the coordinates the page starts with.
            form.value.set("/BBox", box);
            form.value.set("/Resources", layer_resources);
            const int form_num = next++;
            carried.emplace_back(form_num, std::move(form));
            const QByteArray name = "/TavrinLayer" + QByteArray::number(n++);
            xobjects.set(name.constData(), Value::ref(form_num));
            draw += "q " + name + " Do Q\n";
        }
        resources.set("/XObject", std::move(xobjects));

        Value contents;
        contents.kind = Value::Kind::array;
        contents.items.push_back(Value::ref(open_num));
        if (const Value* own = page.get("/Contents")) {
            // An array, direct or behind a reference, is spliced in, since /Contents may list
            // streams but not further arrays. Otherwise the reference itself is kept, because a
            // stream can only be named by reference.
            const Value list = resolved(*own);
            if (list.kind == Value::Kind::array) {
                contents.items.insert(contents.items.end(), list.items.begin(), list.items.end());
            } else {
                contents.items.push_back(*own);
            }
        }
        contents.items.push_back(Value::ref(stream_object(draw)));
        // Taken only now: stream_object has just grown carried, and a reference from before that
        // could dangle.
        Value& joined_page = carried[page_slots[i]].second.value;
        // Stored in the page itself in place of any reference, so other pages that share the same
        // resource object do not receive this page's forms.
        joined_page.set("/Resources", std::move(resources));
        joined_page.set("/Contents", std::move(contents));
    }
}

} // namespace

QByteArray join_pdf_documents(const QList<QByteArray>& documents) {
    return join_pdf_documents(documents, PdfPageLayer());
}

QByteArray join_pdf_documents(const QList<QByteArray>& documents, const PdfPageLayer& layer) {
    if (documents.isEmpty()) {
        fail("ningún documento");
    }
    QByteArray version = "1.4";
    std::vector<int> page_order;                 // the joined file's page objects, in order
    std::vector<std::pair<int, Object>> carried; // new number, object
    Value dests = Value::dict();
    QSet<QByteArray> dest_names;
    std::optional<Value> info;
    // Number 0 is the head of the free list in a cross-reference table, so objects start at 1.
    int next = 1;
    std::vector<std::size_t> page_slots; // where the pages are in carried

    for (const QByteArray& document : documents) {
        const QByteArray own_version = header_version(document);
        // Compared as text, which orders versions with one digit on each side of the point: 1.7
        // comes after 1.4, and 2.0 after both.
        if (own_version > version) {
            version = own_version;
        }
        Reader reader(document);
        const Value* root_ref = reader.trailer().get("/Root");
        if (root_ref == nullptr || root_ref->kind != Value::Kind::ref) {
            fail("sin catálogo");
        }
        // Only /Pages and /Dests are taken from a document's catalogue; other entries, such as
        // /Outlines, do not reach the joined one.
        const Value catalog = reader.object(root_ref->num).value;
        const Value* pages_ref = catalog.get("/Pages");
        if (pages_ref == nullptr || pages_ref->kind != Value::Kind::ref) {
            fail("sin páginas");
        }
        PageTreeWalk walk;
        walk_pages(reader, pages_ref->num, Value::dict(), walk, 0);

        // Everything but the catalogue and the page tree's inner nodes goes
        // over, renumbered in the order of the document.
        Numbers numbers;
        for (const auto& [num, offset] : reader.offsets()) {
            if (num != root_ref->num && !walk.nodes.contains(num)) {
                numbers.insert(num, next++);
            }
        }
        QSet<int> page_numbers;
        for (const auto& [num, page] : walk.pages) {
            page_numbers.insert(num);
        }
        // Pages are left to the next loop, which writes the dictionaries from walk: the stored
        // objects lack the attributes inherited from the tree.
        for (const auto& [num, offset] : reader.offsets()) {
            if (num == root_ref->num || walk.nodes.contains(num) || page_numbers.contains(num)) {
                continue;
            }
            const Object& object = reader.object(num);
            carried.emplace_back(numbers.value(num),
                                 Object{renumbered(object.value, numbers), object.stream});
        }
        for (const auto& [num, page] : walk.pages) {
            Value joined = renumbered(page, numbers);
            // The parent is the joined file's tree; the structure tree of the
            // document is not carried over, so neither are the keys into it.
            joined.remove("/Parent");
            joined.remove("/StructParents");
            // An index, not a pointer, because carried keeps growing.
            page_slots.push_back(carried.size());
            carried.emplace_back(numbers.value(num), Object{std::move(joined), std::nullopt});
            page_order.push_back(numbers.value(num));
        }

        if (const Value* own_dests = catalog.get("/Dests")) {
            const Value& named = reader.resolve(*own_dests);
            if (named.kind != Value::Kind::dict) {
                fail("destinos dañados");
            }
            for (std::size_t i = 0; i + 1 < named.items.size(); i += 2) {
                const QByteArray& name = named.items[i].raw;
                // A dictionary can hold a name once, so the first document that defines a
                // destination keeps it.
                if (dest_names.contains(name)) {
                    continue;
                }
                dest_names.insert(name);
                dests.items.push_back(named.items[i]);
                dests.items.push_back(renumbered(named.items[i + 1], numbers));
            }
        }
        // The first document with an /Info entry supplies the joined file's.
        if (!info) {
            if (const Value* own_info = reader.trailer().get("/Info")) {
                info = renumbered(*own_info, numbers);
            }
        }
    }

    if (layer) {
        // Has to wait until here: the number of pages is known only once all the documents have
        // been walked.
        lay_over(layer(static_cast<int>(page_order.size())), carried, page_slots, next);
    }

    // Numbers are reserved before the objects are built, since the pages need their parent's
    // number and the catalogue that of the destinations. A dests_num of 0 means there are none.
    const int pages_num = next++;
    const int catalog_num = next++;
    const int dests_num = dests.items.empty() ? 0 : next++;
    Value kids;
    kids.kind = Value::Kind::array;
    for (const int num : page_order) {
        kids.items.push_back(Value::ref(num));
    }
    for (const std::size_t slot : page_slots) {
        carried[slot].second.value.set("/Parent", Value::ref(pages_num));
    }
    Value pages = Value::dict();
    pages.set("/Type", Value::atom("/Pages"));
    pages.set("/Count", Value::atom(QByteArray::number(static_cast<qsizetype>(page_order.size()))));
    pages.set("/Kids", std::move(kids));
    carried.emplace_back(pages_num, Object{std::move(pages), std::nullopt});
    Value catalog = Value::dict();
    catalog.set("/Type", Value::atom("/Catalog"));
    catalog.set("/Pages", Value::ref(pages_num));
    if (dests_num > 0) {
        catalog.set("/Dests", Value::ref(dests_num));
        carried.emplace_back(dests_num, Object{std::move(dests), std::nullopt});
    }
    carried.emplace_back(catalog_num, Object{std::move(catalog), std::nullopt});

    QByteArray out;
    qsizetype total = 0;
    for (const QByteArray& document : documents) {
        total += document.size();
    }
    // An estimate that spares repeated reallocation: documents of 1,600,000 bytes in all reserve
    // 1,701,024. The string still grows if a layer needs more.
    out.reserve(total + total / 16 + 1024);
    // The second line is a comment of bytes above 127, the usual sign to other programs that the
    // file is binary.
    out += "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    // Indexed by object number; next is one past the highest number given out.
    std::vector<qsizetype> offsets(static_cast<std::size_t>(next), -1);
    for (const auto& [num, object] : carried) {
        offsets[static_cast<std::size_t>(num)] = out.size();
        out += QByteArray::number(num) + " 0 obj\n";
        write_value(out, object.value);
        if (object.stream) {
            out += "\nstream\n";
            // The bytes go out exactly as stored, so the object's /Length and /Filter still hold.
            // The line break before endstream is not part of the length.
            out += *object.stream;
            out += "\nendstream";
        }
        out += "\nendobj\n";
    }
    const qsizetype xref_at = out.size();
    out += "xref\n0 " + QByteArray::number(next) + "\n0000000000 65535 f \n";
    for (int num = 1; num < next; ++num) {
        const qsizetype at = offsets[static_cast<std::size_t>(num)];
        // Every entry must be exactly 20 bytes, because readers work out its place from the object
        // number. Position 1234 gives "0000001234 00000 n", then a space and a line break.
        out += at < 0 ? QByteArray("0000000000 65535 f \n")
                      : QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    }
    Value trailer = Value::dict();
    // /Size is the highest object number plus one, which is what next holds by now.
    trailer.set("/Size", Value::atom(QByteArray::number(next)));
    trailer.set("/Root", Value::ref(catalog_num));
    // The trailer's /Info has to be a reference, so any other value is left out.
    if (info && info->kind == Value::Kind::ref) {
        trailer.set("/Info", *info);
    }
    out += "trailer\n";
    write_value(out, trailer);
    out += "\nstartxref\n" + QByteArray::number(xref_at) + "\n%%EOF\n";
    return out;
}

} // namespace tavrin
