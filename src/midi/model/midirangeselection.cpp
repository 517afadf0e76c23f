/*
 * Carries selection, range selection and saved state down the MIDI tree by recursion. Each
 * operation treats the object itself first, if bWithSelf asks for it, then visits its direct
 * children through ForEachChild. A child that is itself a container gets the same virtual call, so
 * an override in a derived class takes part; any other child has its own flag set directly.
 * bWithSelf matters just for the object the caller starts from, as the recursion passes true.
 */
#include "midi/model/midirangeselection.h"

namespace qm {

namespace {

// Null for a leaf of the tree, which tells the callers to stop descending there.
CMidiRangeSelectionObject* AsContainer(CMidiObject& object)
{
    return dynamic_cast<CMidiRangeSelectionObject*>(&object);
}

} // namespace

void CMidiRangeSelectionObject::SelectAll(bool bWithSelf)
{
    if (bWithSelf)
        Select();
    ForEachChild([](CMidiObject& child) {
        if (CMidiRangeSelectionObject* pContainer = AsContainer(child))
            pContainer->SelectAll(true);
        else
            child.Select();
    });
}

void CMidiRangeSelectionObject::DeselectAll(bool bWithSelf)
{
    if (bWithSelf)
        Deselect();
    ForEachChild([](CMidiObject& child) {
        if (CMidiRangeSelectionObject* pContainer = AsContainer(child))
            pContainer->DeselectAll(true);
        else
            child.Deselect();
    });
}

void CMidiRangeSelectionObject::RangeSelectAll(bool bWithSelf)
{
    // Done even when bWithSelf is false: the old bounds are dropped though the container's own
    // flag stays as it was.
    SetRange(-1, -1);
    if (bWithSelf)
        SetRangeSelected();
    ForEachChild([](CMidiObject& child) {
        if (CMidiRangeSelectionObject* pContainer = AsContainer(child))
            pContainer->RangeSelectAll(true);
        else
            child.SetRangeSelected();
    });
}

void CMidiRangeSelectionObject::RangeDeselectAll(bool bWithSelf)
{
    // Leaves the same open bounds as RangeSelectAll, so the bounds alone can't tell selected from
    // deselected; the flags do.
    SetRange(-1, -1);
    if (bWithSelf)
        ClearRangeSelected();
    ForEachChild([](CMidiObject& child) {
        if (CMidiRangeSelectionObject* pContainer = AsContainer(child))
            pContainer->RangeDeselectAll(true);
        else
            child.ClearRangeSelected();
    });
}

void CMidiRangeSelectionObject::SetSavedAll(bool bValue, bool bWithSelf)
{
    if (bWithSelf)
        SetSaved(bValue);
    ForEachChild([bValue](CMidiObject& child) {
        if (CMidiRangeSelectionObject* pContainer = AsContainer(child))
            pContainer->SetSavedAll(bValue, true);
        else
            child.SetSaved(bValue);
    });
}

void CMidiRangeSelectionObject::SaveRangeSelectionAll(bool bWithSelf)
{
    if (bWithSelf)
        SaveRangeSelection();
    ForEachChild([](CMidiObject& child) {
        if (CMidiRangeSelectionObject* pContainer = AsContainer(child))
            pContainer->SaveRangeSelectionAll(true);
        else
            child.SaveRangeSelection();
    });
}

} // namespace qm
