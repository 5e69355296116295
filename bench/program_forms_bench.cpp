// Programs' own windows from APL, beside the same work done directly on
// the components in C++: a form of 100 controls made, shown and deleted;
// 10^4 reads and 10^4 writes of a slider's value; 10^4 clicks raised on a
// button and handled by an APL callback (the event's round trip from the
// component through the event ring to the handler).  Windows are offscreen.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_window_app.h"
#include "components/controls/buttons.h"
#include "components/controls/range_controls.h"
#include "components/model/form.h"

namespace zelk {
namespace {

// --- a form of 100 controls ----------------------------------------------------------------

void BM_FormOf100ControlsFromApl(benchmark::State& state) {
  BenchWindowApp bench;
  // Buttons, check boxes, sliders and progress bars, 25 of each, in a grid.
  bench.Line("⎕FX 'MAKE;I' '''F'' ⎕WI ''new'' ''Form'' (''scale'' 3) (''size'' 400 600)' "
             "':For I :In ⍳100' "
             "'(''F.C'',⍕I) ⎕WI ''new'' (I⊃100⍴''Button'' ''Check'' ''Trackbar'' ''Progress'') "
             "(''where'' (30×⌊(I-1)÷5) (120×5|I-1) 25 110)' "
             "':EndFor' '''F'' ⎕WI ''show''' '''F'' ⎕WI ''delete'''");
  for (auto _ : state) bench.Line("MAKE");
  bench.Line("⍴'#' ⎕WI 'children'");
  if (bench.LastOutput() != "0") state.SkipWithError("the form was not deleted");
}
BENCHMARK(BM_FormOf100ControlsFromApl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormOf100ControlsPlain(benchmark::State& state) {
  StartBenchWindowApplication();
  for (auto _ : state) {
    auto form = std::make_unique<TForm>();
    form->Width.Set(600);
    form->Height.Set(400);
    for (int i = 0; i < 100; ++i) {
      TControl* control = nullptr;
      switch (i % 4) {
        case 0: control = new TButton(form.get()); break;
        case 1: control = new TCheckBox(form.get()); break;
        case 2: control = new TTrackBar(form.get()); break;
        default: control = new TProgressBar(form.get()); break;
      }
      if (LView* view = dynamic_cast<LView*>(form->GetPane())) control->ParentControl.Set(view);
      control->Top.Set(30 * (i / 5));
      control->Left.Set(120 * (i % 5));
      control->Height.Set(25);
      control->Width.Set(110);
    }
    form->Show();
    form->UpdatePort();
  }
}
BENCHMARK(BM_FormOf100ControlsPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- member reads and writes ------------------------------------------------------------------

void BM_MemberReadWriteFromApl(benchmark::State& state) {
  BenchWindowApp bench;
  bench.Line("'F' ⎕WI 'new' 'Form' ⋄ 'F.T' ⎕WI 'new' 'Trackbar' ('range' 0 20000) ⋄ 'F' ⎕WI 'show'");
  bench.Line("⎕FX 'RW;I;V' ':For I :In ⍳10000' '''F.T'' ⎕WI ''value'' I' 'V←''F.T'' ⎕WI ''value''' ':EndFor'");
  for (auto _ : state) bench.Line("RW");
  // Per member access: 2 × 10^4 a round.
  state.SetItemsProcessed(state.iterations() * 20000);
  bench.Line("'F.T' ⎕WI 'value'");
  if (bench.LastOutput() != "10000") state.SkipWithError("the writes did not arrive");
}
BENCHMARK(BM_MemberReadWriteFromApl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemberReadWritePlain(benchmark::State& state) {
  StartBenchWindowApplication();
  auto form = std::make_unique<TForm>();
  auto* slider = new TTrackBar(form.get());
  slider->Max.Set(20000);
  int64_t sum = 0;
  for (auto _ : state) {
    for (int i = 1; i <= 10000; ++i) {
      slider->Position.Set(i);
      sum += slider->Position.Get();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_MemberReadWritePlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- events -----------------------------------------------------------------------------------

void BM_EventRoundTripFromApl(benchmark::State& state) {
  BenchWindowApp bench;
  bench.Line("'F' ⎕WI 'new' 'Form' ⋄ 'F.B' ⎕WI 'new' 'Button' ('onClick' 'N←N+1') ⋄ 'F' ⎕WI 'show' ⋄ N←0");
  bench.Line("⎕FX 'EV;I;X' ':For I :In ⍳10000' '''F.B'' ⎕WI ''click''' 'X←⎕WE 0' ':EndFor'");
  for (auto _ : state) bench.Line("EV");
  state.SetItemsProcessed(state.iterations() * 10000);
  bench.Line("N=10000×" + std::to_string(state.iterations()));
  if (bench.LastOutput() != "1") state.SkipWithError("not every click reached the handler");
}
BENCHMARK(BM_EventRoundTripFromApl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the button's click closure calling a C++ handler.
class ClickCounter : public TObject {
 public:
  void Clicked(TObject*) { ++count; }
  int64_t count = 0;
};

void BM_EventRoundTripPlain(benchmark::State& state) {
  StartBenchWindowApplication();
  auto form = std::make_unique<TForm>();
  auto* button = new TButton(form.get());
  ClickCounter counter;
  button->OnClick.Set(&counter, &ClickCounter::Clicked);
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) button->FireClick();
  }
  benchmark::DoNotOptimize(counter.count);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EventRoundTripPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zelk
