import { describe, expect, it } from 'vitest'
import { short_city_name, short_province_name } from '@/lib/region_names.js'

describe('short_province_name', () => {
  it.each([
    ['内蒙古自治区', '内蒙古'],
    ['宁夏回族自治区', '宁夏'],
    ['广西壮族自治区', '广西'],
    ['新疆维吾尔自治区', '新疆'],
    ['西藏自治区', '西藏'],
    ['北京市', '北京'],
    ['河北省', '河北'],
    ['台湾省', '台湾'],
    ['香港特别行政区', '香港'],
    ['澳门特别行政区', '澳门'],
    ['某某', '某某'],
  ])('%s -> %s', (full, short) => {
    expect(short_province_name(full)).toBe(short)
  })
})

describe('short_city_name', () => {
  it.each([
    ['延边朝鲜族自治州', '延边'],
    ['恩施土家族苗族自治州', '恩施'],
    ['海西蒙古族藏族自治州', '海西'],
    ['博尔塔拉蒙古自治州', '博尔塔拉'],
    ['克孜勒苏柯尔克孜自治州', '克孜勒苏'],
    ['黔东南苗族侗族自治州', '黔东南'],
    ['湘西土家族苗族自治州', '湘西'],
    ['石家庄市', '石家庄'],
    ['阿勒泰地区', '阿勒泰'],
    ['锡林郭勒盟', '锡林郭勒盟'],
    ['南京市', '南京'],
    ['武汉市', '武汉'],
    ['衡水市', '衡水'],
    ['丽水市', '丽水'],
    ['天水市', '天水'],
    ['六盘水市', '六盘水'],
  ])('%s -> %s', (full, short) => {
    expect(short_city_name(full)).toBe(short)
  })

  it('tries the endings in order and removes only one', () => {
    // "自治州" before "市"; a name ending in neither "自治州" nor "市" but in "地区" loses that.
    expect(short_city_name('某市地区')).toBe('某市')
    expect(short_city_name('某自治州市')).toBe('某自治州')
  })
})
