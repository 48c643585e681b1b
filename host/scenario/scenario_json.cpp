/*
 * Turns JSON text into a scenario and back. `load_scenario` reads a file and passes its text to
 * `parse_scenario`, which parses it while `repeat_finder` watches for repeated keys, lets `reader`
 * fill the fields, and calls `validate` last. `reader` and `writer` both walk the same `list_keys`
 * overloads and call themselves again for nested levels, so one list fixes the names for both
 * directions. Faults in the text surface as a `scenario_error`, with the path to the value where
 * the fault belongs to one.
 */
#include "host/scenario/scenario.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace rangeherd::host {
namespace {

using json = nlohmann::ordered_json;

// The format, written once for both directions: `key` is called with each name and its field.

enum presence { may_be_absent, required };

// The first argument is an empty tag that only selects the overload. No object is at hand here, so
// each field goes to `key` as a pointer to member, which the caller applies to its own object. A
// new field needs a line here, or it is refused as unknown on reading and left out on writing. The
// order of the lines is the order of the written keys.
template <class Key>
void list_keys(std::type_identity<source_setup> /*level*/, Key&& key) {
    key("kind", &source_setup::kind, required);
    key("count", &source_setup::count);
    key("speed", &source_setup::speed, required);
    key("connect_ms", &source_setup::connect_ms);
    key("max_pipes", &source_setup::max_pipes);
    key("origin", &source_setup::origin);
    key("ranges", &source_setup::ranges);
    key("udt", &source_setup::udt);
    key("holds", &source_setup::holds);
    key("passive", &source_setup::passive);
    key("joins_at", &source_setup::joins_at);
    key("fails", &source_setup::fails);
    key("hangs", &source_setup::hangs);
    key("drops", &source_setup::drops);
    key("corrupts", &source_setup::corrupts);
    key("stalls_at", &source_setup::stalls_at);
    key("dies_at", &source_setup::dies_at);
}

template <class Key>
void list_keys(std::type_identity<task_setup> /*level*/, Key&& key) {
    // Required even when `size_known` is false.
    key("size", &task_setup::size, required);
    key("count", &task_setup::count);
    key("start", &task_setup::start);
    key("type", &task_setup::type);
    key("block_size", &task_setup::block_size);
    key("link_rank", &task_setup::link_rank);
    key("overlap", &task_setup::overlap);
    key("size_known", &task_setup::size_known);
    key("priority", &task_setup::priority);
    key("progressive", &task_setup::progressive);
    key("drags", &task_setup::drags);
    key("files", &task_setup::files);
    key("file_order", &task_setup::file_order);
    key("sources", &task_setup::sources, required);
}

// Nothing here is required, so an empty "engine" object reads as all defaults.
template <class Key>
void list_keys(std::type_identity<engine_duties> /*level*/, Key&& key) {
    key("dispatch_on_size", &engine_duties::dispatch_on_size);
    key("offer_again", &engine_duties::offer_again);
    key("time_out", &engine_duties::time_out);
    key("connect_time_out", &engine_duties::connect_time_out);
    key("one_corrector", &engine_duties::one_corrector);
}

template <class Key>
void list_keys(std::type_identity<scenario> /*level*/, Key&& key) {
    key("about", &scenario::about);
    key("seed", &scenario::seed);
    key("start_tick", &scenario::start_tick);
    key("time_limit", &scenario::time_limit);
    key("link", &scenario::link);
    key("settings", &scenario::settings);
    key("statistics", &scenario::statistics);
    key("congestion", &scenario::congestion);
    key("reentrant", &scenario::reentrant);
    key("engine", &scenario::engine);
    key("tasks", &scenario::tasks, required);
}

std::string member_path(const std::string& path, const std::string& name) {
    // The root has an empty path, so its members are told as "tasks" and not ".tasks".
    return path.empty() ? name : path + "." + name;
}

std::string item_path(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// Marks the types that are read and written through `list_keys`. A new level needs an overload
// there and an entry here.
template <class T>
concept keyed = std::is_same_v<T, source_setup> || std::is_same_v<T, task_setup> || std::is_same_v<T, engine_duties> ||
    std::is_same_v<T, scenario>;

// One value of the file, with the path that leads to it.
class reader {
public:
    reader(const json& value, std::string path) : _value(value), _path(std::move(path)) {}

    // The checks are ordered for the most useful message. For a `u8`, -5 is told "0 or more", 300
    // "at most 255", and 1.5 passes both bounds and is told "a whole number". A `bool` goes to its
    // own overload, which is preferred to a template.
    template <std::integral Integer>
    void read(Integer& out) const {
        constexpr auto most = static_cast<u64>(std::numeric_limits<Integer>::max());
        expect(_value.is_number(), "a whole number");
        expect(_value.get<double>() >= 0, "0 or more");
        // A whole number beyond 64 bits arrives as a floating-point one, and is told the bound too. For u64 the sum
        // rounds to 2^64.
        const bool fits = _value.is_number_unsigned() ? _value.get<u64>() <= most
                                                      : _value.get<double>() < static_cast<double>(most) + 1;
        expect(fits, "at most " + std::to_string(most));
        // Also refuses 3.0, which the parser holds as a floating-point number.
        expect(_value.is_number_unsigned(), "a whole number");
        out = _value.get<Integer>();
    }

    void read(bool& out) const { read_plain(_value.is_boolean(), "true or false", out); }
    void read(double& out) const { read_plain(_value.is_number(), "a number", out); }
    void read(std::string& out) const { read_plain(_value.is_string(), "a text", out); }
    void read(range& out) const { read_tuple("[pos, length]", out.pos, out.length); }
    void read(drag_setup& out) const { read_tuple("[time, pos]", out.time, out.pos); }
    void read(congestion_setup& out) const { read_tuple("[from, to, level]", out.from, out.to, out.level); }

    void read(speed_span& out) const {
        // A lone number sets both ends: 500 means from 500 to 500.
        if (!_value.is_number()) return read_tuple("a number or [low, high]", out.low, out.high);
        read(out.low);
        out.high = out.low;
    }

    // `emplace` selects the alternative before it is filled, so the file's own form decides the
    // kind. Negative numbers pass here, unlike in the integer overload, because a setting may be
    // -1.
    void read(stored_value& out) const {
        if (_value.is_boolean()) return read(out.emplace<bool>());
        if (_value.is_string()) return read(out.emplace<std::string>());
        read_plain(_value.is_number_integer(), "a whole number, true, false or a text", out.emplace<i64>());
    }

    template <class T>
    void read(std::optional<T>& out) const {
        // Runs only for a key that is present, so an absent one stays unset. An explicit null is
        // not the same: the inner `read` refuses it.
        read(out.emplace());
    }

    template <class T>
    void read(std::vector<T>& out) const {
        expect(_value.is_array(), "a list");
        for (std::size_t i = 0; i < _value.size(); ++i) item(i).read(out.emplace_back());
    }

    template <class T>
    void read(std::map<std::string, T>& out) const {
        expect(_value.is_object(), "an object");
        // Takes any name as a key. For a `value_table` the entries are maps themselves, so this
        // overload runs once for the sections and again for the keys in each.
        for (const auto& entry : _value.items()) member(entry.key()).read(out[entry.key()]);
    }

    template <keyed Level>
    void read(Level& out) const {
        expect(_value.is_object(), "an object");

        // Unknown keys come first: a misspelt one is better named than the one that it was meant to be.
        std::set<std::string> known;
        // The trailing `auto...` swallows the field and the presence, so one callback fits calls
        // with two and with three arguments.
        list_keys(std::type_identity<Level>(), [&](const char* name, auto...) { known.insert(name); });
        for (const auto& entry : _value.items()) {
            // With "sizee" written for "size" in the first task, this gives "tasks[0].sizee:
            // unknown key", where the loop below would say that "tasks[0].size" is missing.
            if (!known.contains(entry.key())) throw scenario_error(path_of(entry.key()) + ": unknown key");
        }
        list_keys(std::type_identity<Level>(), [&](const char* name, auto field, presence need = may_be_absent) {
            // The field's type picks the overload of `read`. An absent key leaves the field at the
            // default from its struct.
            if (_value.contains(name)) return member(name).read(out.*field);
            if (need == required) throw scenario_error(path_of(name) + ": missing");
        });
    }

private:
    std::string path_of(const std::string& name) const { return member_path(_path, name); }
    // Indexing a const JSON object needs the key to be there; callers take the name from the
    // object's own entries or test `contains` first.
    reader member(const std::string& name) const { return {_value[name], path_of(name)}; }
    reader item(std::size_t index) const { return {_value[index], item_path(_path, index)}; }

    void expect(bool holds, const std::string& form) const {
        if (!holds) throw scenario_error((_path.empty() ? "the scenario" : _path + ":") + " must be " + form);
    }

    template <class T>
    void read_plain(bool has_form, const char* form, T& out) const {
        // Must precede `get`, which would throw the library's own exception for a wrong type,
        // without the path.
        expect(has_form, form);
        out = _value.get<T>();
    }

    // The list must have exactly one item per field. The fold runs from left to right, so [0, 5,
    // 2] fills `from`, `to` and `level` in that order, and a bad second item is named as
    // "congestion[0][1]".
    template <class... Fields>
    void read_tuple(const char* form, Fields&... fields) const {
        expect(_value.is_array() && _value.size() == sizeof...(fields), form);
        std::size_t index = 0;
        (item(index++).read(fields), ...);
    }

    // Borrowed: the JSON value must outlive the reader.
    const json& _value;
    std::string _path;
};

// A struct, so that its overloads may call each other in any order.
struct writer {
    template <class Plain>
    static json write(const Plain& value) {
        return value;
    }

    static json write(const range& bytes) { return {bytes.pos, bytes.length}; }
    static json write(const drag_setup& drag) { return {drag.time, drag.pos}; }
    static json write(const congestion_setup& spell) { return {spell.from, spell.to, spell.level}; }
    static json write(const speed_span& span) {
        // Equal ends are written in the short form that `reader` takes back: 500 and not [500,
        // 500].
        return span.low == span.high ? json(span.low) : json{span.low, span.high};
    }

    static json write(const stored_value& value) {
        return std::visit([](const auto& plain) { return json(plain); }, value);
    }

    template <class T>
    static json write(const std::optional<T>& value) {
        // An unset value becomes null, which equals the written default, so the level's `write`
        // leaves the key out.
        return value ? write(*value) : json();
    }

    template <class T>
    static json write(const std::vector<T>& items) {
        json list = json::array();
        for (const T& item : items) list.push_back(write(item));
        return list;
    }

    template <class T>
    static json write(const std::map<std::string, T>& entries) {
        json object = json::object();
        for (const auto& [name, value] : entries) object[name] = write(value);
        return object;
    }

    template <keyed Level>
    static json write(const Level& level) {
        const Level defaults;
        json object = json::object();
        list_keys(std::type_identity<Level>(), [&](const char* name, auto field, presence need = may_be_absent) {
            json value = write(level.*field);
            // Compares the JSON forms, so the fields' types need no comparison of their own. A
            // `count` of 1 is left out and 3 is written; a required key is written even at its
            // default.
            if (need == required || value != write(defaults.*field)) object[name] = std::move(value);
        });
        return object;
    }
};

// The library keeps the last of two equal keys without a word, so the parser's events are watched for them.
class repeat_finder {
public:
    bool operator()(int /*depth*/, json::parse_event_t event, const json& parsed) {
        using kind = json::parse_event_t;
        switch (event) {
        case kind::object_start:
        case kind::array_start: open(event == kind::array_start); break;
        case kind::key: note_key(parsed.get<std::string>()); break;
        // Called for its side effect: in a list, a plain value also uses up an index.
        case kind::value: path_of_next(); break;
        case kind::object_end:
        case kind::array_end: _open.pop_back(); break;
        }
        return true;
    }

private:
    // One object or list that is still open. `items` counts in a list; `key` and `keys` serve an
    // object.
    struct level {
        std::string path;
        bool is_list = false;
        std::size_t items = 0;
        std::string key; // of the value being read, in an object
        std::set<std::string> keys;
    };

    void open(bool is_list) {
        level opened;
        // Must run before the push, while the enclosing level is still on top.
        opened.path = path_of_next();
        opened.is_list = is_list;
        _open.push_back(std::move(opened));
    }

    // The path of the value that begins now; in a list, that value takes the next index.
    std::string path_of_next() {
        if (_open.empty()) return "";
        level& outer = _open.back();
        return outer.is_list ? item_path(outer.path, outer.items++) : member_path(outer.path, outer.key);
    }

    // Each object has its own set, so two tasks may both have "size". In {"tasks": [{"size": 1,
    // "size": 2}]} the second one gives "tasks[0].size: given twice".
    void note_key(const std::string& name) {
        level& object = _open.back();
        if (!object.keys.insert(name).second) throw scenario_error(member_path(object.path, name) + ": given twice");
        object.key = name;
    }

    std::vector<level> _open;
};

// Translates only the library's exceptions; a `scenario_error` from `repeat_finder` passes through
// as it is.
json parse_json(std::string_view text) {
    try {
        return json::parse(text, repeat_finder());
    } catch (const json::exception& error) {
        const std::string message = error.what(); // starts with the library's own code, in brackets
        // Keeps what follows the bracket, with its leading space. Without a bracket, `npos` + 1
        // wraps to 0 and the whole message stays.
        throw scenario_error("not valid JSON:" + message.substr(message.find(']') + 1));
    }
}

} // namespace

scenario parse_scenario(std::string_view json_text) {
    scenario plan;
    // The parsed JSON is a temporary that lives to the end of this statement, which is as long as
    // the reader refers to it.
    reader(parse_json(json_text), "").read(plan);
    validate(plan);
    return plan;
}

scenario load_scenario(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // The directory test is separate because opening a directory as a stream succeeds on some
    // platforms.
    if (!file || std::filesystem::is_directory(path)) throw scenario_error(path + ": cannot read the file");
    std::ostringstream text;
    text << file.rdbuf();
    try {
        return parse_scenario(text.str());
    } catch (const scenario_error& error) {
        // Puts the file before the key, as in "a.json: tasks[0].size: missing".
        throw scenario_error(path + ": " + error.what());
    }
}

std::string to_json(const scenario& plan) { return writer::write(plan).dump(2); }

std::optional<u64> seed_from_text(std::string_view text) {
    u64 seed = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), seed);
    // `from_chars` takes no leading space or plus sign, and no minus for an unsigned type. It
    // fails on an empty text and beyond 64 bits, but stops quietly at the "x" of "12x", which the
    // test of `end` catches.
    if (fault != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return seed;
}

} // namespace rangeherd::host
