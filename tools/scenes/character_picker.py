# The character picker: three characters, one per page.

CHARACTER_PICKER = [
    task("ShowCharacterPickerTask",
         names=["Aldric", "Mirelle", "Brother Osk"],
         sprite_names=["knight", "wizard", "monk"],
         backstories=[
             "A knight of the fallen keep, sworn to clear the crypt below it.",
             "A frost mage who reads the old runes on the crypt walls.",
             "A wandering monk who heals with his hands and fights with them too.",
         ]),
]

BATCHES = [CHARACTER_PICKER]
