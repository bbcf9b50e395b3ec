// The JavaScript engine on Duktape: the one file that includes its headers.
#include "json/script_engine.h"

#include <duktape.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <string>

#include "text/encoding.h"

namespace orvendel {
namespace {

// Every block the engine allocates carries this header: the heap's total can
// then be capped, and a heap abandoned after a fatal error freed whole.
struct alignas(std::max_align_t) Block {
  Block* prev;
  Block* next;
  std::size_t size;
};

enum class Want { kNothing, kText, kNumber, kBoolean };

// One evaluation's question and answer, plain values only: it is written
// from inside the engine, where a fatal error may jump over any frame.
struct Evaluation {
  const char* source;  // or the name of the global function to call
  std::size_t length;
  Want want;
  bool call = false;  // call the function named by source instead of evaluating source
  bool ran = false;
  bool unconvertible = false;  // null as text, NaN from a conversion
  double number = 0;
  bool boolean = false;
  const char* text = nullptr;  // on the value stack until it is cleared
  std::size_t text_length = 0;
};

duk_ret_t evaluate_protected(duk_context* ctx, void* udata) {
  Evaluation& e = *static_cast<Evaluation*>(udata);
  if (e.call) {
    duk_get_global_lstring(ctx, e.source, e.length);
    duk_call(ctx, 0);
  } else {
    duk_push_lstring(ctx, e.source, e.length);
    duk_eval(ctx);
  }
  switch (e.want) {
    case Want::kNothing:
      break;
    case Want::kText:
      if (duk_is_null(ctx, -1)) {
        e.unconvertible = true;
      } else if (duk_is_undefined(ctx, -1)) {
        duk_pop(ctx);
        duk_push_string(ctx, "");
      } else {
        duk_to_string(ctx, -1);
      }
      break;
    case Want::kNumber: {
      const bool was_number = duk_is_number(ctx, -1) != 0;
      e.number = duk_to_number(ctx, -1);
      e.unconvertible = !was_number && std::isnan(e.number);
      break;
    }
    case Want::kBoolean:
      e.boolean = duk_to_boolean(ctx, -1) != 0;
      break;
  }
  return 1;
}

struct Store {
  std::string_view name, value;
  bool stored = false;
};

duk_ret_t store_protected(duk_context* ctx, void* udata) {
  const Store& s = *static_cast<Store*>(udata);
  duk_push_global_object(ctx);
  duk_push_lstring(ctx, s.value.data(), s.value.size());
  duk_put_prop_lstring(ctx, -2, s.name.data(), s.name.size());
  return 0;
}

}  // namespace

struct ScriptEngine::Heap {
  Block blocks{&blocks, &blocks, 0};  // the sentinel of a circular list
  std::size_t used = 0;
  std::size_t limit = 0;
  duk_context* ctx = nullptr;
  std::jmp_buf* escape = nullptr;  // where the fatal handler goes back to

  ~Heap() { free_all(); }

  static Heap& of(void* udata) { return *static_cast<Heap*>(udata); }

  static void* allocate(void* udata, duk_size_t size) {
    Heap& h = of(udata);
    if (size == 0 || size > h.limit - h.used) return nullptr;
    auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (b == nullptr) return nullptr;
    b->size = size;
    b->prev = h.blocks.prev;
    b->next = &h.blocks;
    h.blocks.prev->next = b;
    h.blocks.prev = b;
    h.used += size;
    return b + 1;
  }

  static void* reallocate(void* udata, void* ptr, duk_size_t size) {
    if (ptr == nullptr) return allocate(udata, size);
    if (size == 0) {
      release(udata, ptr);
      return nullptr;
    }
    Heap& h = of(udata);
    Block* b = static_cast<Block*>(ptr) - 1;
    const std::size_t old_size = b->size;
    if (size > old_size && size - old_size > h.limit - h.used) return nullptr;
    auto* moved = static_cast<Block*>(std::realloc(b, sizeof(Block) + size));
    if (moved == nullptr) return nullptr;
    moved->prev->next = moved;  // the neighbours still point at the old place
    moved->next->prev = moved;
    moved->size = size;
    h.used = h.used - old_size + size;
    return moved + 1;
  }

  static void release(void* udata, void* ptr) {
    if (ptr == nullptr) return;
    Heap& h = of(udata);
    Block* b = static_cast<Block*>(ptr) - 1;
    b->prev->next = b->next;
    b->next->prev = b->prev;
    h.used -= b->size;
    std::free(b);
  }

  // Duktape's fatal error: the heap is in no state to go on, so the call in
  // progress is abandoned by jumping back to its guard. Every call into the
  // engine is guarded; without a guard the process would have to end.
  [[noreturn]] static void fatal(void* udata, const char*) {
    Heap& h = of(udata);
    if (h.escape != nullptr) std::longjmp(*h.escape, 1);
    std::abort();
  }

  void free_all() {
    for (Block* b = blocks.next; b != &blocks;) {
      Block* next = b->next;
      std::free(b);
      b = next;
    }
    blocks.prev = blocks.next = &blocks;
    used = 0;
  }

  // Runs step with a way back from the fatal handler; false when the engine
  // died in it, which drops the heap without touching it again. step must
  // hold nothing that needs destroying: the jump skips its frame.
  bool guarded(void (*step)(Heap&, void*), void* arg) {
    std::jmp_buf back;
    escape = &back;
    if (setjmp(back) != 0) {
      escape = nullptr;
      ctx = nullptr;
      free_all();
      return false;
    }
    step(*this, arg);
    escape = nullptr;
    return true;
  }

  std::optional<Evaluation> evaluate(std::string_view source, Want want, bool call = false) {
    if (ctx == nullptr) return std::nullopt;
    Evaluation e{source.data(), source.size(), want, call};
    const bool survived = guarded(
        [](Heap& h, void* arg) {
          auto& e = *static_cast<Evaluation*>(arg);
          e.ran = duk_safe_call(h.ctx, evaluate_protected, &e, 0, 1) == DUK_EXEC_SUCCESS;
          if (e.ran && e.want == Want::kText && !e.unconvertible)
            e.text = duk_get_lstring(h.ctx, -1, &e.text_length);
        },
        &e);
    if (!survived || !e.ran || e.unconvertible) {
      clear_stack();
      return std::nullopt;
    }
    return e;
  }

  void clear_stack() {
    if (ctx != nullptr) guarded([](Heap& h, void*) { duk_set_top(h.ctx, 0); }, nullptr);
  }
};

ScriptEngine::ScriptEngine(std::size_t memory_limit) : heap_(new (std::nothrow) Heap) {
  if (!heap_) return;
  heap_->limit = memory_limit;
  heap_->guarded(
      [](Heap& h, void*) {
        h.ctx = duk_create_heap(Heap::allocate, Heap::reallocate, Heap::release, &h, Heap::fatal);
      },
      nullptr);
}

ScriptEngine::~ScriptEngine() {
  if (heap_ && heap_->ctx != nullptr)
    heap_->guarded([](Heap& h, void*) { duk_destroy_heap(h.ctx); }, nullptr);
}

bool ScriptEngine::usable() const { return heap_ && heap_->ctx != nullptr; }

bool ScriptEngine::run(std::string_view source) {
  if (!usable()) return false;
  const bool ran = heap_->evaluate(utf8_to_cesu8(source), Want::kNothing).has_value();
  heap_->clear_stack();
  return ran;
}

std::optional<std::string> ScriptEngine::text(std::string_view source) {
  return usable() ? text_answer(utf8_to_cesu8(source), false) : std::nullopt;
}

std::optional<std::string> ScriptEngine::call_text(std::string_view function) {
  return usable() ? text_answer(function, true) : std::nullopt;
}

std::optional<std::string> ScriptEngine::text_answer(std::string_view source, bool call) {
  const std::optional<Evaluation> e = heap_->evaluate(source, Want::kText, call);
  if (!e) return std::nullopt;
  std::optional<std::string> answer;
  try {
    answer = cesu8_to_utf8(std::string_view(e->text, e->text_length));
  } catch (const std::bad_alloc&) {
  }
  heap_->clear_stack();
  return answer;
}

std::optional<double> ScriptEngine::number(std::string_view source) {
  if (!usable()) return std::nullopt;
  const std::optional<Evaluation> e = heap_->evaluate(utf8_to_cesu8(source), Want::kNumber);
  heap_->clear_stack();
  if (!e) return std::nullopt;
  return e->number;
}

std::optional<bool> ScriptEngine::boolean(std::string_view source) {
  if (!usable()) return std::nullopt;
  const std::optional<Evaluation> e = heap_->evaluate(utf8_to_cesu8(source), Want::kBoolean);
  heap_->clear_stack();
  if (!e) return std::nullopt;
  return e->boolean;
}

bool ScriptEngine::set_global_string(std::string_view name, std::string_view value) {
  if (!usable()) return false;
  const std::string engine_value = utf8_to_cesu8(value);
  Store s{name, engine_value};
  heap_->guarded(
      [](Heap& h, void* arg) {
        auto& s = *static_cast<Store*>(arg);
        s.stored = duk_safe_call(h.ctx, store_protected, &s, 0, 1) == DUK_EXEC_SUCCESS;
      },
      &s);
  heap_->clear_stack();
  return s.stored;
}

std::size_t ScriptEngine::memory_in_use() const { return heap_ ? heap_->used : 0; }

void ScriptEngine::raise_fatal_error() {
  if (!usable()) return;
  heap_->guarded([](Heap& h, void*) { duk_fatal(h.ctx, "raised on request"); }, nullptr);
}

std::string script_engine_version() {
  // DUK_VERSION is major * 10000 + minor * 100 + patch: 20700 for 2.7.0.
  const long version = DUK_VERSION;
  return "Duktape " + std::to_string(version / 10000) + "." + std::to_string(version / 100 % 100) +
         "." + std::to_string(version % 100);
}

}  // namespace orvendel
