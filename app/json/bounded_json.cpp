#include "json/bounded_json.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace keywell {
namespace {

// A SAX consumer that builds the document itself. nlohmann's own builder inserts each member
// through operator[], which scans an ordered object's earlier members (quadratic) and copies
// them when the object grows; here an object's members are gathered in a vector with a hash
// index and moved into the object once, when it closes.
template <typename Json> class BoundedBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    explicit BoundedBuilder(const JsonLimits& limits) : _limits(limits) {}

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return value(Json(v)); }
    bool string(string_t& v) { return value(Json(std::move(v))); }
    bool binary(binary_t&) { return false; } // not produced by the text parser

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }

    bool key(string_t& k) {
        if (!count())
            return false;
        _frames.back().pendingKey = std::move(k);
        return true;
    }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    std::optional<Json> take() {
        if (!_done || !_frames.empty())
            return std::nullopt;
        return std::move(_root);
    }

private:
    struct Frame {
        bool isObject = false;
        Json array;                                     // when !isObject
        std::vector<std::pair<string_t, Json>> members; // when isObject, in first-seen order
        std::unordered_map<string_t, std::size_t> index;
        string_t pendingKey;
    };

    bool count() { return ++_values <= _limits.maxValues; }

    bool open(bool isObject) {
        if (!count() || static_cast<int>(_frames.size()) >= _limits.maxDepth)
            return false;
        Frame frame;
        frame.isObject = isObject;
        if (!isObject)
            frame.array = Json::array();
        _frames.push_back(std::move(frame));
        return true;
    }

    bool close() {
        Frame frame = std::move(_frames.back());
        _frames.pop_back();
        if (!frame.isObject)
            return attach(std::move(frame.array));
        Json object = Json::object();
        using Object = typename Json::object_t;
        auto* members = object.template get_ptr<Object*>();
        if constexpr (requires { typename Object::Container; }) {
            // An ordered object is a vector underneath; its own emplace would scan for the key
            // again. Keys are already unique here, and reserving keeps the vector from
            // copying its members as it grows.
            auto& vector = static_cast<typename Object::Container&>(*members);
            vector.reserve(frame.members.size());
            for (auto& [k, v] : frame.members)
                vector.emplace_back(std::move(k), std::move(v));
        } else {
            for (auto& [k, v] : frame.members)
                members->emplace(std::move(k), std::move(v));
        }
        return attach(std::move(object));
    }

    bool value(Json v) {
        if (!count())
            return false;
        return attach(std::move(v));
    }

    bool attach(Json v) {
        if (_frames.empty()) {
            _root = std::move(v);
            _done = true;
            return true;
        }
        Frame& parent = _frames.back();
        if (!parent.isObject) {
            parent.array.push_back(std::move(v));
            return true;
        }
        auto [it, fresh] = parent.index.try_emplace(parent.pendingKey, parent.members.size());
        if (fresh)
            parent.members.emplace_back(std::move(parent.pendingKey), std::move(v));
        else
            parent.members[it->second].second = std::move(v);
        return true;
    }

    const JsonLimits& _limits;
    std::vector<Frame> _frames;
    std::size_t _values = 0;
    Json _root;
    bool _done = false;
};

template <typename Json>
std::optional<Json> parseWith(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        return std::nullopt;
    BoundedBuilder<Json> builder(limits);
    // The library's SAX parser keeps its own state stack (no recursion) and checks UTF-8.
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                    nlohmann::detail::input_format_t::json, true);
    if (!ok)
        return std::nullopt;
    return builder.take();
}

} // namespace

std::optional<nlohmann::json> parseBoundedJson(std::string_view text, const JsonLimits& limits) {
    return parseWith<nlohmann::json>(text, limits);
}

std::optional<nlohmann::ordered_json> parseBoundedOrderedJson(std::string_view text,
                                                              const JsonLimits& limits) {
    return parseWith<nlohmann::ordered_json>(text, limits);
}

} // namespace keywell
