// The cost of the Windows module's binding to its host (binding/): matching every host function
// it needs against an executable's export table, and calling a host function through the slot
// that the binding filled.
#pragma once

/// Export tables of Binding/<names>: the whole of the module's needs bound against each.
constexpr int kExportTableSizes[] = {1000, 10000};

/// Registers Binding/<names>, and BoundCall/exact and BoundCall/equivalent: the after-step
/// callback's host calls through slots bound by exact names and by equivalence.
void RegisterBindingBenchmarks();
