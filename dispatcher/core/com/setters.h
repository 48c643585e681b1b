// The out-parameters of host calls. The target changes only when the host calls the setter.
#pragma once

#include "dispatcher/core/base/range_queue.h"
#include "dispatcher/core/com/UnknownBase.h"

#include <rangeherd/setters.h>

namespace rangeherd {

class CStringSetter final : public com_object<IStringSetter> {
public:
    explicit CStringSetter(std::string* target) : basic_com_object("CStringSetter"), _target(target) {}

    HRESULT RANGEHERD_CALL SetString(u32 length, const char* chars) override;

private:
    std::string* _target;
};

class CStringArraySetter final : public com_object<IStringArraySetter> {
public:
    explicit CStringArraySetter(std::vector<std::string>* target)
        : basic_com_object("CStringArraySetter"), _target(target) {}

    HRESULT RANGEHERD_CALL SetStrings(u32 count, const string_ref* items) override;

private:
    std::vector<std::string>* _target;
};

// A list of strings in the form that crosses the boundary.
struct tagSTRING_ARRAY {
    u32 count = 0;
    const string_ref* items = nullptr;
};

// Such a list that owns its items and their texts.
class STRING_ARRAY_EX : public tagSTRING_ARRAY {
public:
    explicit STRING_ARRAY_EX(std::vector<std::string> texts);
    STRING_ARRAY_EX(const STRING_ARRAY_EX&) = delete;
    STRING_ARRAY_EX& operator=(const STRING_ARRAY_EX&) = delete;

private:
    std::vector<std::string> _texts;
    std::vector<string_ref> _items;
};

// Stores the ranges as they come, without sorting or merging.
class CRangesSetter final : public com_object<IRangesSetter> {
public:
    explicit CRangesSetter(std::vector<range>* target) : basic_com_object("CRangesSetter"), _target(target) {}
    explicit CRangesSetter(range_queue* target) : CRangesSetter(&target->ranges()) {}

    HRESULT RANGEHERD_CALL SetRanges(u32 count, const range* items) override;

private:
    std::vector<range>* _target;
};

// One resource that worked on an error range, and what it completed there.
struct correct_process_info {
    range_queue ranges;
    std::string res_id;
};

// A setter that appends one record for each call.
com_ptr<ICorrectProcessInfoSetter> create_correct_info_setter(std::vector<correct_process_info>* records);

// Answers a call of the host through the host's own setter.
inline void deliver(string_ref text, IStringSetter& out) { out.SetString(text.length, text.chars); }

} // namespace rangeherd
