// ItemPicker: what items ask of the hero who picks them up (the hero's game object derives from
// it), so that the items' files need not include the player's, which lie above them.
#pragma once

class Object;

class ItemPicker {
public:
    virtual ~ItemPicker() = default;

    // Adds one of the item's template to the inventory: the new quantity, or -1.
    virtual int AddToInventory(const Object* item) = 0;
    // Adds `quantity` of the template: the new quantity, or -1.
    virtual int AddTemplateToInventory(int templateIndex, int quantity) = 0;
    // How many of the template the inventory holds, 0 when none.
    virtual int GetItemQuantity(int templateIndex) const = 0;
    // Whether the hero's collisions are off this frame (climbing, using a switch).
    virtual bool IsPickerNotDetecting() const = 0;
    virtual float GetPickerMana() const = 0;
    virtual float GetPickerMaxMana() const = 0;
    virtual void ChangePickerMana(float amount) = 0;
    // Lowers the hero's transparency request of this frame to `alpha` when it is above.
    virtual void LowerPickerAlpha(float) {}

    // The level's hero (the object manager's player of the "Player" definition), or null.
    static ItemPicker* GetPlayer();
    // The object's picker when it is the hero, or null.
    static ItemPicker* Get(const Object* object);
};
