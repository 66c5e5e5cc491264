[HSoftkeyTexts]
HSK6=Werkzeug
