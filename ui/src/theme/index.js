// Overrides of the widget kit's defaults, set once on the root.
export const theme_overrides = {
  common: {
    primaryColor: '#c81a1a',
    primaryColorHover: '#a51313',
    primaryColorPressed: '#b7070d',
    primaryColorSuppl: '#a51313',
    infoColor: '#162685',
    infoColorHover: '#365685',
    infoColorPressed: '#062685',
    infoColorSuppl: '#365685',
  },
  Cascader: {
    columnWidth: 'auto',
  },
  Alert: {
    colorInfo: '#fffaf8',
    borderInfo: '1px solid #f27171',
  },
}
