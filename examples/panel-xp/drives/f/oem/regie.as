[General]
Language=gr
Screen=1024x768
