-- Business types and the standard code tables with their codes.
--
-- Every code table has the fixed layout (CODE ... STOP_DATE), an OS_TABLE row
-- under one of the code groups GB (national standards), ZB (lists of the
-- central department shared with other systems) or KZ (the central
-- department's own lists; an installation's own tables go there too, owner
-- otSelf), and the 15 OS_FIELD rows of the layout, copied from the template
-- GB10301 as the structure manager does for a new table.
--
-- The codes are listed below as (table, code, full text, short text, parent).
-- Derived when the table is made: SUP_CODE, when not given, is the longest
-- other code of the table that begins the code (so "141" lies under "14");
-- CODE_LEAF is "0" for a code that has children; CODE_LEVEL is the depth;
-- ININO is the order of listing; CODE_ABR1 the full text; CODE_ABR2 the
-- short text or else the full text; INVALID "1"; CODE_SPELLING the
-- upper-case pinyin initials of the full text from T_DICT_HZ.

INSERT INTO OS_BUSINESS (BUSINESSTYPE, CAPTION, REMARKS, ORDERNUM, ISCODEGROUP) VALUES
('D',  '党组织信息',     '党组织及其班子、单位、奖惩',           1, 0),
('A',  '人员信息',       '党员和申请入党人的基本信息及其子集',   2, 0),
('C',  '党籍与组织关系', '入党、党籍、组织关系、评议、流动等',   3, 0),
('B',  '单位信息',       '单位库，供代码选择',                   4, 0),
('GB', '国家标准代码',   '采用国家标准的代码集',                 5, 1),
('ZB', '专业标准代码',   '中央组织部门统一制定的专业代码集',     6, 1),
('KZ', '扩展代码',       '中央组织部门下发的扩展代码集及本单位自建代码集', 7, 1);

INSERT INTO OS_TABLE (NAME, CAPTION, REMARKS, OWNERTYPE, ISMAINTABLE, BUSINESSTYPE, ORDERNUM, ISSINGLERECORD) VALUES
('GB10301',  '代码集模板',             '新建代码集的信息项由此复制；不含代码', 'otHQB', 0, 'GB',  1, 0),
('GB2261_3', '健康状况',               'GB/T 2261.3 健康状况代码',             'otHQB', 0, 'GB',  2, 0),
('GB2659',   '国家和地区',             'GB/T 2659 世界各国和地区名称代码（数字代码，常用部分）', 'otHQB', 0, 'GB', 3, 0),
('GB3304',   '民族',                   'GB/T 3304 中国各民族名称的罗马字母拼写法和代码', 'otHQB', 0, 'GB', 4, 0),
('GB4754',   '国民经济行业',           'GB/T 4754-2017 国民经济行业分类（门类）', 'otHQB', 0, 'GB',  5, 0),
('GB4762',   '政治面貌',               'GB/T 4762 政治面貌代码（不含本党党员）', 'otHQB', 0, 'GB',  6, 0),
('GB12404',  '单位隶属关系',           'GB/T 12404 单位隶属关系代码',          'otHQB', 0, 'GB',  7, 0),
('ZB01_1',   '籍贯（省级行政区划）',   'GB/T 2260 行政区划代码的省级部分',     'otHQB', 0, 'ZB',  1, 0),
('ZB04',     '单位性质类别',           '',                                     'otHQB', 0, 'ZB',  2, 0),
('ZB09',     '职务级别',               '',                                     'otHQB', 0, 'ZB',  3, 0),
('ZB60',     '党员变动类别',           '进入、转离党支部的类型',               'otHQB', 0, 'ZB',  4, 0),
('KZ04',     '经济类型',               '经济类型分类的前两位',                 'otHQB', 0, 'KZ',  1, 0),
('KZ08',     '一线情况',               '',                                     'otHQB', 0, 'KZ',  2, 0),
('KZ10',     '评议奖惩情况',           '',                                     'otHQB', 0, 'KZ',  3, 0),
('KZ14',     '民主评议结果',           '',                                     'otHQB', 0, 'KZ',  4, 0),
('KZ15',     '人员类别',               '',                                     'otHQB', 0, 'KZ',  5, 0),
('KZ17',     '企业规模',               '',                                     'otHQB', 0, 'KZ',  6, 0),
('KZ18',     '中介组织类型',           '',                                     'otHQB', 0, 'KZ',  7, 0),
('KZ19',     '新社会阶层',             '',                                     'otHQB', 0, 'KZ',  8, 0),
('KZ21',     '政府部门建立党组织情况', '',                                     'otHQB', 0, 'KZ',  9, 0),
('KZ22',     '城市街道、社区、镇、乡、村标识', '',                             'otHQB', 0, 'KZ', 10, 0),
('KZ27',     '职务名称',               '',                                     'otHQB', 0, 'KZ', 11, 0),
('KZ34',     '单位建立党的基层组织情况', '',                                   'otHQB', 0, 'KZ', 12, 0),
('KZ40',     '是否',                   '',                                     'otHQB', 0, 'KZ', 13, 0),
('KZ42',     '工作岗位',               '',                                     'otHQB', 0, 'KZ', 14, 0),
('KZ43',     '奖惩原因',               '',                                     'otHQB', 0, 'KZ', 15, 0),
('KZ53',     '批准机关级别',           '',                                     'otHQB', 0, 'KZ', 16, 0),
('KZ55',     '性别',                   'GB/T 2261.1 人的性别代码',             'otHQB', 0, 'KZ', 17, 0),
('KZ56',     '企业类型',               '企业登记注册类型（去掉末位 0）',       'otHQB', 0, 'KZ', 18, 0),
('KZ61',     '党组织类别',             '',                                     'otHQB', 0, 'KZ', 19, 0),
('KZ62',     '党组织属地关系',         '',                                     'otHQB', 0, 'KZ', 20, 0),
('KZ63',     '选举方式',               '',                                     'otHQB', 0, 'KZ', 21, 0),
('KZ64',     '党组织奖惩名称',         '',                                     'otHQB', 0, 'KZ', 22, 0),
('KZ65',     '专业技术资格',           '',                                     'otHQB', 0, 'KZ', 23, 0),
('KZ66',     '专业技术职务',           '',                                     'otHQB', 0, 'KZ', 24, 0),
('KZ67',     '学历',                   '',                                     'otHQB', 0, 'KZ', 25, 0),
('KZ68',     '教育类别',               '',                                     'otHQB', 0, 'KZ', 26, 0),
('KZ69',     '学位',                   '',                                     'otHQB', 0, 'KZ', 27, 0),
('KZ70',     '奖惩名称',               '',                                     'otHQB', 0, 'KZ', 28, 0),
('KZ71',     '培训结果',               '',                                     'otHQB', 0, 'KZ', 29, 0),
('KZ72',     '离开组织类型',           '',                                     'otHQB', 0, 'KZ', 30, 0),
('KZ73',     '转正情况',               '',                                     'otHQB', 0, 'KZ', 31, 0),
('KZ74',     '与党组织联系情况',       '',                                     'otHQB', 0, 'KZ', 32, 0),
('KZ75',     '流动类型',               '',                                     'otHQB', 0, 'KZ', 33, 0),
('KZ76',     '流动原因',               '',                                     'otHQB', 0, 'KZ', 34, 0),
('KZ77',     '出国（境）原因',         '',                                     'otHQB', 0, 'KZ', 35, 0),
('KZ78',     '回国情况',               '',                                     'otHQB', 0, 'KZ', 36, 0),
('KZ79',     '恢复组织生活情况',       '',                                     'otHQB', 0, 'KZ', 37, 0),
('KZ80',     '老党员类别',             '',                                     'otHQB', 0, 'KZ', 38, 0),
('KZ81',     '生活困难类型',           '',                                     'otHQB', 0, 'KZ', 39, 0),
('KZ82',     '任职方式',               '',                                     'otHQB', 0, 'KZ', 40, 0);

-- The layout of a code table as items; every code table copies these rows.
INSERT INTO OS_FIELD (TABLENAME, FIELDNAME, CAPTION, FIELDSIZE, FIELDTYPE, ISKEY, ISNULLABLE, ISSYSTEMMANAGED, ORDERNUM) VALUES
('GB10301', 'CODE',           '代码',         8,   'dbftString', 1, 0, 0,  1),
('GB10301', 'CODE_NAME',      '代码名称',     80,  'dbftString', 0, 1, 0,  2),
('GB10301', 'CODE_ABR1',      '简称一',       60,  'dbftString', 0, 1, 0,  3),
('GB10301', 'CODE_ABR2',      '简称二',       60,  'dbftString', 0, 1, 0,  4),
('GB10301', 'CODE_LEVEL',     '代码级别',     0,   'dbftDouble', 0, 1, 1,  5),
('GB10301', 'CODE_LEAF',      '是否可选',     1,   'dbftString', 0, 1, 0,  6),
('GB10301', 'SUP_CODE',       '上级代码',     8,   'dbftString', 0, 1, 0,  7),
('GB10301', 'ININO',          '序号',         0,   'dbftDouble', 0, 1, 0,  8),
('GB10301', 'CODE_ASSIST',    '辅助代码',     10,  'dbftString', 0, 1, 0,  9),
('GB10301', 'INVALID',        '是否使用',     2,   'dbftString', 0, 1, 0, 10),
('GB10301', 'CODE_ANAME',     '别名',         100, 'dbftString', 0, 1, 0, 11),
('GB10301', 'CODE_BSPELLING', '简称拼音',     50,  'dbftString', 0, 1, 1, 12),
('GB10301', 'CODE_SPELLING',  '拼音首字母',   100, 'dbftString', 0, 1, 1, 13),
('GB10301', 'START_DATE',     '启用日期',     8,   'dbftDate',   0, 1, 0, 14),
('GB10301', 'STOP_DATE',      '停用日期',     8,   'dbftDate',   0, 1, 0, 15);

CREATE TEMP TABLE CODE_SEED (
  SEQ   serial,
  TNAME varchar(30) NOT NULL,
  CODE  varchar(8)  NOT NULL,
  NAME  varchar(80) NOT NULL,
  ABR2  varchar(60),
  SUP   varchar(8)
) ON COMMIT DROP;

-- Sex, GB/T 2261.1.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ55', '0', '未知的性别', '未知'), ('KZ55', '1', '男性', '男'), ('KZ55', '2', '女性', '女'),
('KZ55', '9', '未说明的性别', '未说明');

-- Yes / no.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ40', '0', '否', NULL), ('KZ40', '1', '是', NULL);

-- Nationalities, GB/T 3304.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('GB3304','01','汉族',NULL),('GB3304','02','蒙古族',NULL),('GB3304','03','回族',NULL),('GB3304','04','藏族',NULL),
('GB3304','05','维吾尔族',NULL),('GB3304','06','苗族',NULL),('GB3304','07','彝族',NULL),('GB3304','08','壮族',NULL),
('GB3304','09','布依族',NULL),('GB3304','10','朝鲜族',NULL),('GB3304','11','满族',NULL),('GB3304','12','侗族',NULL),
('GB3304','13','瑶族',NULL),('GB3304','14','白族',NULL),('GB3304','15','土家族',NULL),('GB3304','16','哈尼族',NULL),
('GB3304','17','哈萨克族',NULL),('GB3304','18','傣族',NULL),('GB3304','19','黎族',NULL),('GB3304','20','傈僳族',NULL),
('GB3304','21','佤族',NULL),('GB3304','22','畲族',NULL),('GB3304','23','高山族',NULL),('GB3304','24','拉祜族',NULL),
('GB3304','25','水族',NULL),('GB3304','26','东乡族',NULL),('GB3304','27','纳西族',NULL),('GB3304','28','景颇族',NULL),
('GB3304','29','柯尔克孜族',NULL),('GB3304','30','土族',NULL),('GB3304','31','达斡尔族',NULL),('GB3304','32','仫佬族',NULL),
('GB3304','33','羌族',NULL),('GB3304','34','布朗族',NULL),('GB3304','35','撒拉族',NULL),('GB3304','36','毛南族',NULL),
('GB3304','37','仡佬族',NULL),('GB3304','38','锡伯族',NULL),('GB3304','39','阿昌族',NULL),('GB3304','40','普米族',NULL),
('GB3304','41','塔吉克族',NULL),('GB3304','42','怒族',NULL),('GB3304','43','乌孜别克族',NULL),('GB3304','44','俄罗斯族',NULL),
('GB3304','45','鄂温克族',NULL),('GB3304','46','德昂族',NULL),('GB3304','47','保安族',NULL),('GB3304','48','裕固族',NULL),
('GB3304','49','京族',NULL),('GB3304','50','塔塔尔族',NULL),('GB3304','51','独龙族',NULL),('GB3304','52','鄂伦春族',NULL),
('GB3304','53','赫哲族',NULL),('GB3304','54','门巴族',NULL),('GB3304','55','珞巴族',NULL),('GB3304','56','基诺族',NULL),
('GB3304','97','其他',NULL),('GB3304','98','外国血统中国籍人士',NULL);

-- Provinces, GB/T 2260.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('ZB01_1','110000','北京市','北京'),('ZB01_1','120000','天津市','天津'),('ZB01_1','130000','河北省','河北'),
('ZB01_1','140000','山西省','山西'),('ZB01_1','150000','内蒙古自治区','内蒙古'),('ZB01_1','210000','辽宁省','辽宁'),
('ZB01_1','220000','吉林省','吉林'),('ZB01_1','230000','黑龙江省','黑龙江'),('ZB01_1','310000','上海市','上海'),
('ZB01_1','320000','江苏省','江苏'),('ZB01_1','330000','浙江省','浙江'),('ZB01_1','340000','安徽省','安徽'),
('ZB01_1','350000','福建省','福建'),('ZB01_1','360000','江西省','江西'),('ZB01_1','370000','山东省','山东'),
('ZB01_1','410000','河南省','河南'),('ZB01_1','420000','湖北省','湖北'),('ZB01_1','430000','湖南省','湖南'),
('ZB01_1','440000','广东省','广东'),('ZB01_1','450000','广西壮族自治区','广西'),('ZB01_1','460000','海南省','海南'),
('ZB01_1','500000','重庆市','重庆'),('ZB01_1','510000','四川省','四川'),('ZB01_1','520000','贵州省','贵州'),
('ZB01_1','530000','云南省','云南'),('ZB01_1','540000','西藏自治区','西藏'),('ZB01_1','610000','陕西省','陕西'),
('ZB01_1','620000','甘肃省','甘肃'),('ZB01_1','630000','青海省','青海'),('ZB01_1','640000','宁夏回族自治区','宁夏'),
('ZB01_1','650000','新疆维吾尔自治区','新疆'),('ZB01_1','710000','台湾省','台湾'),
('ZB01_1','810000','香港特别行政区','香港'),('ZB01_1','820000','澳门特别行政区','澳门');

-- Health, GB/T 2261.3.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('GB2261_3','1','健康或良好','健康'),('GB2261_3','2','一般或较弱','一般'),('GB2261_3','3','有慢性病','慢性病'),
('GB2261_3','6','残疾',NULL);

-- Countries and regions, GB/T 2659 numeric codes (the ones most often needed;
-- further ones are added with their standard codes).
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('GB2659','344','中国香港','香港'),('GB2659','446','中国澳门','澳门'),('GB2659','158','中国台湾','台湾'),
('GB2659','392','日本',NULL),('GB2659','410','韩国',NULL),('GB2659','408','朝鲜',NULL),('GB2659','496','蒙古',NULL),
('GB2659','643','俄罗斯联邦','俄罗斯'),('GB2659','398','哈萨克斯坦',NULL),('GB2659','704','越南',NULL),('GB2659','418','老挝',NULL),
('GB2659','116','柬埔寨',NULL),('GB2659','104','缅甸',NULL),('GB2659','764','泰国',NULL),('GB2659','458','马来西亚',NULL),
('GB2659','702','新加坡',NULL),('GB2659','360','印度尼西亚',NULL),('GB2659','608','菲律宾',NULL),('GB2659','356','印度',NULL),
('GB2659','524','尼泊尔',NULL),('GB2659','586','巴基斯坦',NULL),('GB2659','364','伊朗',NULL),('GB2659','368','伊拉克',NULL),
('GB2659','682','沙特阿拉伯',NULL),('GB2659','784','阿拉伯联合酋长国','阿联酋'),('GB2659','376','以色列',NULL),
('GB2659','792','土耳其',NULL),('GB2659','818','埃及',NULL),('GB2659','231','埃塞俄比亚',NULL),('GB2659','404','肯尼亚',NULL),
('GB2659','566','尼日利亚',NULL),('GB2659','710','南非',NULL),('GB2659','826','英国',NULL),('GB2659','250','法国',NULL),
('GB2659','276','德国',NULL),('GB2659','380','意大利',NULL),('GB2659','724','西班牙',NULL),('GB2659','620','葡萄牙',NULL),
('GB2659','528','荷兰',NULL),('GB2659','056','比利时',NULL),('GB2659','756','瑞士',NULL),('GB2659','040','奥地利',NULL),
('GB2659','752','瑞典',NULL),('GB2659','578','挪威',NULL),('GB2659','208','丹麦',NULL),('GB2659','246','芬兰',NULL),
('GB2659','372','爱尔兰',NULL),('GB2659','616','波兰',NULL),('GB2659','300','希腊',NULL),('GB2659','804','乌克兰',NULL),
('GB2659','840','美国',NULL),('GB2659','124','加拿大',NULL),('GB2659','484','墨西哥',NULL),('GB2659','076','巴西',NULL),
('GB2659','032','阿根廷',NULL),('GB2659','152','智利',NULL),('GB2659','036','澳大利亚',NULL),('GB2659','554','新西兰',NULL);

-- Industry sections, GB/T 4754-2017.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('GB4754','A','农、林、牧、渔业',NULL),('GB4754','B','采矿业',NULL),('GB4754','C','制造业',NULL),
('GB4754','D','电力、热力、燃气及水生产和供应业',NULL),('GB4754','E','建筑业',NULL),('GB4754','F','批发和零售业',NULL),
('GB4754','G','交通运输、仓储和邮政业',NULL),('GB4754','H','住宿和餐饮业',NULL),
('GB4754','I','信息传输、软件和信息技术服务业',NULL),('GB4754','J','金融业',NULL),('GB4754','K','房地产业',NULL),
('GB4754','L','租赁和商务服务业',NULL),('GB4754','M','科学研究和技术服务业',NULL),
('GB4754','N','水利、环境和公共设施管理业',NULL),('GB4754','O','居民服务、修理和其他服务业',NULL),
('GB4754','P','教育',NULL),('GB4754','Q','卫生和社会工作',NULL),('GB4754','R','文化、体育和娱乐业',NULL),
('GB4754','S','公共管理、社会保障和社会组织',NULL),('GB4754','T','国际组织',NULL);

-- Political status, GB/T 4762; the codes for members of this party itself are
-- left out, as the item asks for another party or league.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('GB4762','03','共青团员',NULL),('GB4762','04','民革会员',NULL),('GB4762','05','民盟盟员',NULL),
('GB4762','06','民建会员',NULL),('GB4762','07','民进会员',NULL),('GB4762','08','农工党党员',NULL),
('GB4762','09','致公党党员',NULL),('GB4762','10','九三学社社员',NULL),('GB4762','11','台盟盟员',NULL),
('GB4762','12','无党派民主人士','无党派人士'),('GB4762','13','群众',NULL);

-- Affiliation of a unit, GB/T 12404.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('GB12404','10','中央',NULL),('GB12404','20','省（自治区、直辖市）','省'),('GB12404','40','地（区、市、州、盟）','地'),
('GB12404','50','县（区、市、旗）','县'),('GB12404','61','街道',NULL),('GB12404','62','镇',NULL),('GB12404','63','乡',NULL),
('GB12404','71','居民委员会',NULL),('GB12404','72','村民委员会',NULL),('GB12404','90','其他',NULL);

-- Kind of unit. 11, 21 and 41 have no economic type, enterprise type or size;
-- an enterprise (31) needs its affiliation; a government body (11) lies in
-- industry section S.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('ZB04','11','机关',NULL),('ZB04','21','事业单位',NULL),('ZB04','31','企业',NULL),
('ZB04','41','社会组织',NULL),('ZB04','51','城市街道、社区',NULL),('ZB04','52','乡镇、村',NULL),('ZB04','91','其他',NULL);

-- Post level; 0199, 2099 and 3099 are the "other" levels of their groups.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('ZB09','01','公务员职务层次',NULL),
('ZB09','0101','国家级正职',NULL),('ZB09','0102','国家级副职',NULL),('ZB09','0111','省部级正职',NULL),
('ZB09','0112','省部级副职',NULL),('ZB09','0121','厅局级正职',NULL),('ZB09','0122','厅局级副职',NULL),
('ZB09','0131','县处级正职',NULL),('ZB09','0132','县处级副职',NULL),('ZB09','0141','乡科级正职',NULL),
('ZB09','0142','乡科级副职',NULL),('ZB09','0150','科员级',NULL),('ZB09','0160','办事员级',NULL),('ZB09','0199','其他公务员职级','其他'),
('ZB09','20','企业人员职务层次',NULL),
('ZB09','2001','企业高层管理人员','高层管理'),('ZB09','2002','企业中层管理人员','中层管理'),
('ZB09','2003','企业基层管理人员','基层管理'),('ZB09','2099','其他企业人员职级','其他'),
('ZB09','30','事业单位人员职务层次',NULL),
('ZB09','3001','事业单位领导人员','领导人员'),('ZB09','3002','事业单位中层管理人员','中层管理'),
('ZB09','3003','事业单位一般管理人员','一般管理'),('ZB09','3099','其他事业单位人员职级','其他');

-- Entering and leaving a branch. "1" and "2" group the transfers in and out
-- and cannot be chosen; 001-005 are the entries and exits that are not
-- transfers. The second digit says from (to) where, the third the kind.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('ZB60','001','在本支部入党',NULL),('ZB60','002','恢复党籍',NULL),('ZB60','003','出党',NULL),
('ZB60','004','停止党籍',NULL),('ZB60','005','死亡',NULL),
('ZB60','1','组织关系转入',NULL),
('ZB60','11','新接收',NULL),('ZB60','111','接收预备党员',NULL),
('ZB60','12','本县（市、区）内转入','本县内转入'),
('ZB60','121','本县内转入正式党员',NULL),('ZB60','122','本县内转入预备党员',NULL),('ZB60','123','本县内其他转入',NULL),
('ZB60','13','本市（地、州、盟）内跨县转入','跨县转入'),
('ZB60','131','跨县转入正式党员',NULL),('ZB60','132','跨县转入预备党员',NULL),('ZB60','133','跨县其他转入',NULL),
('ZB60','14','本省（区、市）内跨市转入','跨市转入'),
('ZB60','141','跨市转入正式党员',NULL),('ZB60','142','跨市转入预备党员',NULL),('ZB60','143','跨市其他转入',NULL),
('ZB60','15','跨省（区、市）转入','跨省转入'),
('ZB60','151','跨省转入正式党员',NULL),('ZB60','152','跨省转入预备党员',NULL),('ZB60','153','跨省其他转入',NULL),
('ZB60','16','从系统（军队、武警）转入','从系统转入'),
('ZB60','161','从系统转入正式党员',NULL),('ZB60','162','从系统转入预备党员',NULL),('ZB60','163','从系统其他转入',NULL),
('ZB60','17','出国（境）回国恢复组织关系','回国转入'),
('ZB60','171','回国转入正式党员',NULL),('ZB60','172','回国转入预备党员',NULL),('ZB60','173','回国其他转入',NULL),
('ZB60','2','组织关系转出',NULL),
('ZB60','21','本县（市、区）内转出','本县内转出'),
('ZB60','211','本县内转出正式党员',NULL),('ZB60','212','本县内转出预备党员',NULL),('ZB60','213','本县内其他转出',NULL),
('ZB60','22','本市（地、州、盟）内跨县转出','跨县转出'),
('ZB60','221','跨县转出正式党员',NULL),('ZB60','222','跨县转出预备党员',NULL),('ZB60','223','跨县其他转出',NULL),
('ZB60','23','本省（区、市）内跨市转出','跨市转出'),
('ZB60','231','跨市转出正式党员',NULL),('ZB60','232','跨市转出预备党员',NULL),('ZB60','233','跨市其他转出',NULL),
('ZB60','24','跨省（区、市）转出','跨省转出'),
('ZB60','241','跨省转出正式党员',NULL),('ZB60','242','跨省转出预备党员',NULL),('ZB60','243','跨省其他转出',NULL),
('ZB60','25','转往系统（军队、武警）','转往系统'),
('ZB60','251','转往系统正式党员',NULL),('ZB60','252','转往系统预备党员',NULL),('ZB60','253','转往系统其他转出',NULL),
('ZB60','26','出国（境）保留组织关系','出国转出'),
('ZB60','261','出国转出正式党员',NULL),('ZB60','262','出国转出预备党员',NULL),('ZB60','263','出国其他转出',NULL),
('ZB60','27','其他转出',NULL),
('ZB60','271','其他转出正式党员',NULL),('ZB60','272','其他转出预备党员',NULL),('ZB60','273','转往临时党组织',NULL),
('ZB60','274','转往流动党员党组织',NULL);

-- Economic type: the first two digits of the economic-type classes.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ04','11','国有全资',NULL),('KZ04','12','集体全资',NULL),('KZ04','13','股份合作',NULL),('KZ04','14','联营',NULL),
('KZ04','15','有限责任公司',NULL),('KZ04','16','股份有限公司',NULL),('KZ04','17','私有',NULL),('KZ04','19','其他内资',NULL),
('KZ04','21','内地和港澳台合资',NULL),('KZ04','22','内地和港澳台合作',NULL),('KZ04','23','港澳台独资',NULL),
('KZ04','24','港澳台投资股份有限公司',NULL),('KZ04','29','其他港澳台投资',NULL),
('KZ04','31','中外合资',NULL),('KZ04','32','中外合作',NULL),('KZ04','33','外资',NULL),
('KZ04','34','国外投资股份有限公司',NULL),('KZ04','39','其他国外投资',NULL);

-- Front-line status of a work post (which ones a post may have depends on it).
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ08','1','经营管理一线',NULL),('KZ08','2','工业生产一线',NULL),('KZ08','3','科技研发一线',NULL),
('KZ08','4','教育卫生一线',NULL),('KZ08','5','基层工作一线',NULL),('KZ08','6','农业生产一线',NULL),
('KZ08','9','非一线',NULL);

-- Outcome of the appraisal: 0x commendation (with result 10), 1x discipline
-- and 2x other handling (with result 30), 999 none (with result 20).
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ10','0','表彰',NULL),('KZ10','09','评为优秀党员',NULL),
('KZ10','1','纪律处分',NULL),('KZ10','11','警告',NULL),('KZ10','12','严重警告',NULL),('KZ10','13','撤销党内职务',NULL),
('KZ10','14','留党察看',NULL),('KZ10','15','开除党籍',NULL),
('KZ10','2','其他处理',NULL),('KZ10','21','限期改正',NULL),('KZ10','22','预备期满取消预备党员资格',NULL),
('KZ10','23','预备期未满取消预备党员资格',NULL),('KZ10','24','劝退除名',NULL),('KZ10','25','劝退不退除名',NULL),
('KZ10','26','退党除名',NULL),('KZ10','27','自行脱党除名',NULL),('KZ10','28','不合格党员除名',NULL),
('KZ10','999','无',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ14','10','优秀',NULL),('KZ14','20','合格',NULL),('KZ14','30','不合格',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ15','1','申请入党人',NULL),('KZ15','2','入党积极分子',NULL),('KZ15','3','发展对象',NULL),
('KZ15','4','预备党员',NULL),('KZ15','5','正式党员',NULL),('KZ15','6','历史党员',NULL),('KZ15','7','流入党员',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ17','1','大型',NULL),('KZ17','2','中型',NULL),('KZ17','3','小型',NULL),('KZ17','4','微型',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ18','1','会计、审计、税务类',NULL),('KZ18','2','法律服务类',NULL),('KZ18','3','资产评估类',NULL),
('KZ18','4','工程咨询类',NULL),('KZ18','5','人才和职业中介类',NULL),('KZ18','6','房地产中介类',NULL),
('KZ18','9','其他中介组织',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ19','1','民营科技企业创业人员和技术人员',NULL),('KZ19','2','受聘于外资企业的管理技术人员',NULL),
('KZ19','3','个体户',NULL),('KZ19','4','私营企业主',NULL),('KZ19','5','中介组织从业人员',NULL),
('KZ19','6','自由职业人员',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ21','1','建立党组',NULL),('KZ21','2','建立机关党委',NULL),('KZ21','3','建立机关党总支',NULL),
('KZ21','4','建立机关党支部',NULL),('KZ21','9','未建立党组织',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ22','1','城市街道',NULL),('KZ22','2','城市社区（居委会）','社区'),('KZ22','3','镇',NULL),
('KZ22','4','乡',NULL),('KZ22','5','行政村',NULL),('KZ22','9','其他',NULL);

-- Post names. H0x are the posts of a party organization's leadership, which
-- the leader list takes over; H is every party post.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ27','H','党内职务',NULL),
('KZ27','H0','党组织领导职务',NULL),
('KZ27','H00','党组（分党组）书记',NULL),('KZ27','H01','党委书记',NULL),('KZ27','H02','党委副书记',NULL),
('KZ27','H03','党委常委',NULL),('KZ27','H04','党委委员',NULL),('KZ27','H05','党总支书记',NULL),
('KZ27','H06','党总支副书记',NULL),('KZ27','H07','党支部书记',NULL),('KZ27','H08','党支部副书记',NULL),
('KZ27','H09','党支部委员',NULL),
('KZ27','H1','党的工作部门职务',NULL),
('KZ27','H11','部长',NULL),('KZ27','H12','副部长',NULL),('KZ27','H13','纪委书记',NULL),('KZ27','H14','纪委副书记',NULL),
('KZ27','H15','党小组组长',NULL),
('KZ27','01','国家机关职务',NULL),
('KZ27','011','部长（主任）',NULL),('KZ27','012','副部长（副主任）',NULL),('KZ27','013','厅（局）长',NULL),
('KZ27','014','副厅（局）长',NULL),('KZ27','015','党组成员',NULL),('KZ27','016','处长',NULL),
('KZ27','017','纪检组长',NULL),('KZ27','018','副处长',NULL),('KZ27','019','科长',NULL),
('KZ27','02','企事业单位职务',NULL),
('KZ27','021','董事长',NULL),('KZ27','022','总经理',NULL),('KZ27','023','副总经理',NULL),
('KZ27','024','单位负责人',NULL),('KZ27','025','部门负责人',NULL),
('KZ27','85','党群工作职务',NULL),
('KZ27','851','党员服务中心主任',NULL),('KZ27','852','党建工作指导员',NULL),('KZ27','853','工会主席',NULL),
('KZ27','854','团组织书记',NULL),('KZ27','855','专职党务工作者',NULL),
('KZ27','99','其他职务',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ34','1','建立党委',NULL),('KZ34','2','建立党总支',NULL),('KZ34','3','建立党支部',NULL),
('KZ34','4','与其他单位联合建立党支部','联合建立党支部'),('KZ34','5','未建立党组织，有党员','未建，有党员'),
('KZ34','6','未建立党组织，无党员','未建，无党员');

-- Work posts; the first characters decide which front-line statuses fit.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ42','01','公务员',NULL),('KZ42','011','党政机关公务员',NULL),('KZ42','012','参照公务员法管理人员',NULL),
('KZ42','02','管理人员',NULL),('KZ42','021','企业管理人员',NULL),('KZ42','022','事业单位管理人员',NULL),
('KZ42','023','社会组织管理人员',NULL),
('KZ42','03','专业技术人员',NULL),('KZ42','031','企业专业技术人员',NULL),('KZ42','032','事业单位专业技术人员',NULL),
('KZ42','033','社会组织专业技术人员',NULL),
('KZ42','1','工人',NULL),('KZ42','11','机关事业单位工勤人员',NULL),('KZ42','12','企业工人',NULL),
('KZ42','2','农牧渔民',NULL),('KZ42','21','农民',NULL),('KZ42','22','牧民',NULL),('KZ42','23','渔民',NULL),
('KZ42','3','学生',NULL),('KZ42','31','研究生',NULL),('KZ42','32','本专科学生',NULL),('KZ42','33','中等职业学校学生',NULL),
('KZ42','34','高中学生',NULL),
('KZ42','4','军人、武警',NULL),('KZ42','41','现役军人',NULL),('KZ42','42','武警',NULL),
('KZ42','5','离退休人员',NULL),('KZ42','51','离休人员',NULL),('KZ42','52','退休人员',NULL),
('KZ42','6','其他职业人员',NULL),('KZ42','61','自由职业人员',NULL),('KZ42','62','个体从业人员',NULL),
('KZ42','69','无固定职业',NULL);

-- Reasons for rewards (1x) and punishments (2x); 2Z are the reasons only a
-- member can have.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ43','1','奖励原因',NULL),('KZ43','11','工作成绩突出',NULL),('KZ43','12','在重大任务中表现突出',NULL),
('KZ43','13','见义勇为',NULL),('KZ43','19','其他奖励原因',NULL),
('KZ43','2','处分原因',NULL),('KZ43','21','违反政治纪律',NULL),('KZ43','22','违反组织纪律',NULL),
('KZ43','23','违反廉洁纪律',NULL),('KZ43','24','违反群众纪律',NULL),('KZ43','25','违反工作纪律',NULL),
('KZ43','26','违反生活纪律',NULL),('KZ43','27','违法犯罪',NULL),
('KZ43','2Z','不合格党员处置原因','不合格党员'),('KZ43','2Z1','丧失理想信念',NULL),
('KZ43','2Z11','不履行党员义务',NULL),('KZ43','2Z12','信仰宗教',NULL),
('KZ43','2Z2','长期不参加组织生活、不交纳党费','不参加组织生活'),
('KZ43','29','其他处分原因',NULL),
('KZ43','999','无',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ53','1','中央级',NULL),('KZ53','2','省（区、市）级','省级'),('KZ53','3','市（地、州、盟）级','市级'),
('KZ53','4','县（市、区、旗）级','县级'),('KZ53','5','乡（镇、街道）级','乡级'),('KZ53','6','基层党组织',NULL),
('KZ53','9','其他',NULL);

-- Enterprise type: the enterprise registration classes without their last 0.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ56','1','内资企业',NULL),('KZ56','11','国有企业',NULL),('KZ56','12','集体企业',NULL),('KZ56','13','股份合作企业',NULL),
('KZ56','14','联营企业',NULL),('KZ56','141','国有联营企业',NULL),('KZ56','142','集体联营企业',NULL),
('KZ56','143','国有与集体联营企业',NULL),('KZ56','149','其他联营企业',NULL),
('KZ56','15','有限责任公司',NULL),('KZ56','151','国有独资公司',NULL),('KZ56','159','其他有限责任公司',NULL),
('KZ56','16','股份有限公司',NULL),
('KZ56','17','私营企业',NULL),('KZ56','171','私营独资企业',NULL),('KZ56','172','私营合伙企业',NULL),
('KZ56','173','私营有限责任公司',NULL),('KZ56','174','私营股份有限公司',NULL),
('KZ56','19','其他企业',NULL),
('KZ56','2','港、澳、台商投资企业','港澳台商投资企业'),('KZ56','21','合资经营企业（港或澳、台资）',NULL),
('KZ56','22','合作经营企业（港或澳、台资）',NULL),('KZ56','23','港、澳、台商独资经营企业',NULL),
('KZ56','24','港、澳、台商投资股份有限公司',NULL),('KZ56','29','其他港、澳、台商投资企业',NULL),
('KZ56','3','外商投资企业',NULL),('KZ56','31','中外合资经营企业',NULL),('KZ56','32','中外合作经营企业',NULL),
('KZ56','33','外资企业',NULL),('KZ56','34','外商投资股份有限公司',NULL),('KZ56','39','其他外商投资企业',NULL);

-- Kind of party organization. 1xx local committees; 4xx temporary and
-- flowing-member organizations; 5xx party groups; 6xx grass-roots
-- organizations; 631, 632, 711 and 799 are the ones that hold persons.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ61','1','地方委员会',NULL),
('KZ61','11','省级委员会',NULL),('KZ61','111','省（自治区、直辖市）委员会','省委'),
('KZ61','12','市级委员会',NULL),('KZ61','121','市（州、盟）委员会','市委'),('KZ61','122','地区工作委员会','地区工委'),
('KZ61','123','副省级市委员会',NULL),
('KZ61','13','县级委员会',NULL),('KZ61','131','县委员会','县委'),('KZ61','132','县级市委员会','县级市委'),
('KZ61','133','市辖区委员会','区委'),('KZ61','134','自治县（旗）委员会','自治县委'),
('KZ61','14','乡镇、街道委员会',NULL),('KZ61','141','乡委员会','乡党委'),('KZ61','142','镇委员会','镇党委'),
('KZ61','143','街道委员会','街道党委'),('KZ61','144','开发区（园区）委员会','园区党委'),('KZ61','145','其他基层委员会',NULL),
('KZ61','4','临时和流动党员党组织',NULL),
('KZ61','41','临时党组织',NULL),('KZ61','411','临时党委',NULL),('KZ61','412','临时党总支',NULL),('KZ61','413','临时党支部',NULL),
('KZ61','42','流动党员党组织',NULL),('KZ61','421','流动党员党委',NULL),('KZ61','422','流动党员党总支',NULL),
('KZ61','423','流动党员党支部',NULL),
('KZ61','5','党组和分党组',NULL),('KZ61','511','党组',NULL),('KZ61','521','分党组',NULL),
('KZ61','6','基层党组织',NULL),('KZ61','611','基层党委',NULL),('KZ61','621','党总支',NULL),
('KZ61','631','党支部',NULL),('KZ61','632','联合支部',NULL),
('KZ61','711','党小组',NULL),('KZ61','799','未建党组织',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ62','1','属地管理',NULL),('KZ62','2','行业（系统）管理','系统管理'),('KZ62','3','属地与系统双重管理','双重管理');

-- Election method; 9 means the leadership was not elected at a meeting.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ63','1','差额选举',NULL),('KZ63','2','等额选举',NULL),('KZ63','3','公推直选',NULL),('KZ63','9','其他',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ64','1','表彰',NULL),('KZ64','11','先进基层党组织',NULL),('KZ64','19','其他表彰',NULL),
('KZ64','2','处理',NULL),('KZ64','21','通报批评',NULL),('KZ64','22','限期整改',NULL),('KZ64','23','改组',NULL),
('KZ64','24','解散',NULL),('KZ64','29','其他处理',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ65','1','高级',NULL),('KZ65','11','正高级',NULL),('KZ65','12','副高级',NULL),
('KZ65','2','中级',NULL),('KZ65','3','初级',NULL),('KZ65','31','助理级',NULL),('KZ65','32','员级',NULL);

-- Professional post; 999 means not appointed.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ66','01','高等学校教师',NULL),('KZ66','011','教授',NULL),('KZ66','012','副教授',NULL),('KZ66','013','讲师',NULL),
('KZ66','014','助教',NULL),
('KZ66','02','工程技术人员',NULL),('KZ66','021','正高级工程师',NULL),('KZ66','022','高级工程师',NULL),
('KZ66','023','工程师',NULL),('KZ66','024','助理工程师',NULL),('KZ66','025','技术员',NULL),
('KZ66','03','卫生技术人员',NULL),('KZ66','031','主任医师',NULL),('KZ66','032','副主任医师',NULL),
('KZ66','033','主治医师',NULL),('KZ66','034','医师',NULL),('KZ66','035','医士',NULL),
('KZ66','04','中小学教师',NULL),('KZ66','041','正高级教师',NULL),('KZ66','042','高级教师',NULL),
('KZ66','043','一级教师',NULL),('KZ66','044','二级教师',NULL),('KZ66','045','三级教师',NULL),
('KZ66','05','经济专业人员',NULL),('KZ66','051','正高级经济师',NULL),('KZ66','052','高级经济师',NULL),
('KZ66','053','经济师',NULL),('KZ66','054','助理经济师',NULL),
('KZ66','09','其他专业技术职务',NULL),
('KZ66','999','未聘任专业技术职务','未聘');

-- Education. 11-1B, 21, 22 count as college or above; 22, 23, 2C, 2D, 4x
-- and below give no degree; 9 means no schooling (no entry date).
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ67','1','研究生',NULL),('KZ67','11','博士研究生',NULL),('KZ67','12','硕士研究生',NULL),('KZ67','13','研究生班',NULL),
('KZ67','1a','中央党校研究生',NULL),('KZ67','1B','省（区、市）委党校研究生','省委党校研究生'),
('KZ67','2','大学',NULL),('KZ67','21','大学本科',NULL),('KZ67','22','大学专科',NULL),('KZ67','23','大学普通班',NULL),
('KZ67','2C','中央党校大专',NULL),('KZ67','2D','省（区、市）委党校大专','省委党校大专'),
('KZ67','4','中等职业教育',NULL),('KZ67','41','中等专科',NULL),('KZ67','44','职业高中',NULL),('KZ67','47','技工学校',NULL),
('KZ67','6','普通高中',NULL),('KZ67','7','初中',NULL),('KZ67','8','小学',NULL),('KZ67','9','其他',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ68','1','全日制教育',NULL),('KZ68','2','在职教育',NULL),('KZ68','21','成人高等教育',NULL),
('KZ68','22','高等教育自学考试',NULL),('KZ68','23','网络教育',NULL),('KZ68','24','党校教育',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ69','1','博士',NULL),('KZ69','2','硕士',NULL),('KZ69','3','学士',NULL),('KZ69','999','无学位','无');

-- Rewards (1-3) and punishments (4-5) of a person. 4311-4315 and 4321-4328
-- follow the appraisal outcomes 11-15 and 21-28; 1171 is the appraisal's
-- commendation.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ70','1','党内奖励',NULL),('KZ70','11','党内表彰',NULL),('KZ70','111','优秀党员表彰',NULL),
('KZ70','1111','全国优秀党员',NULL),('KZ70','1121','省级优秀党员',NULL),('KZ70','1131','市级优秀党员',NULL),
('KZ70','1141','县级优秀党员',NULL),('KZ70','1151','基层党委表彰的优秀党员','基层党委表彰'),
('KZ70','117','民主评议表彰',NULL),('KZ70','1171','民主评议中评为优秀党员','评议优秀'),
('KZ70','2','行政奖励',NULL),('KZ70','21','荣誉称号',NULL),('KZ70','22','记大功',NULL),('KZ70','23','记功',NULL),
('KZ70','24','嘉奖',NULL),
('KZ70','3','其他奖励',NULL),('KZ70','31','社会团体表彰',NULL),('KZ70','39','其他奖项',NULL),
('KZ70','4','党内处分和处理',NULL),
('KZ70','43','党纪处分和处置',NULL),
('KZ70','431','纪律处分',NULL),
('KZ70','4311','警告',NULL),('KZ70','4312','严重警告',NULL),('KZ70','4313','撤销党内职务',NULL),
('KZ70','4314','留党察看',NULL),('KZ70','4315','开除党籍',NULL),
('KZ70','432','组织处置',NULL),
('KZ70','4321','限期改正',NULL),('KZ70','4322','预备期满被取消预备党员资格',NULL),
('KZ70','4323','预备期未满被取消预备党员资格',NULL),('KZ70','4324','劝退除名',NULL),
('KZ70','4325','劝退不退除名',NULL),('KZ70','4326','退党除名',NULL),('KZ70','4327','自行脱党除名',NULL),
('KZ70','4328','不合格党员除名',NULL),
('KZ70','5','行政处分',NULL),('KZ70','51','行政警告',NULL),('KZ70','52','行政记过',NULL),('KZ70','53','行政记大过',NULL),
('KZ70','54','行政降级',NULL),('KZ70','55','行政撤职',NULL),('KZ70','56','行政开除',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ71','1','优秀',NULL),('KZ71','2','合格',NULL),('KZ71','3','不合格',NULL);

-- Leaving the party; every kind is a leaf of group 2 so that "2%" lists them.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ72','2','离开组织',NULL),
('KZ72','21','死亡',NULL),('KZ72','211','牺牲',NULL),('KZ72','212','因公死亡',NULL),('KZ72','213','其他死亡',NULL),
('KZ72','22','取消预备党员资格',NULL),('KZ72','221','预备期满被取消预备党员资格',NULL),
('KZ72','222','预备期未满被取消预备党员资格',NULL),
('KZ72','23','除名',NULL),('KZ72','231','自行脱党除名',NULL),('KZ72','232','退党除名',NULL),
('KZ72','24','劝退',NULL),('KZ72','241','劝退除名',NULL),('KZ72','242','劝退不退除名',NULL),
('KZ72','25','开除',NULL),('KZ72','251','开除党籍',NULL),
('KZ72','26','停止',NULL),('KZ72','261','停止党籍',NULL);

-- Outcome of probation; 15 goes with leaving kind 221, 2 with 222.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ73','1','预备期满',NULL),('KZ73','11','按期转为正式党员','按期转正'),('KZ73','12','延长预备期',NULL),
('KZ73','13','延长预备期后转为正式党员','延长后转正'),('KZ73','15','预备期满被取消预备党员资格','取消资格'),
('KZ73','2','预备期未满被取消预备党员资格','期未满取消资格');

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ74','1','保持经常联系',NULL),('KZ74','2','偶尔联系',NULL),('KZ74','3','失去联系',NULL);

-- Flowing: 1x out of, 2x into the organization (2x makes the person a
-- member flowing in).
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ75','1','流出',NULL),('KZ75','11','省内流出',NULL),('KZ75','12','跨省流出',NULL),
('KZ75','2','流入',NULL),('KZ75','21','省内流入',NULL),('KZ75','22','跨省流入',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ76','1','外出务工经商',NULL),('KZ76','2','外出求学',NULL),('KZ76','3','未就业外出',NULL),
('KZ76','4','工作调动未转组织关系',NULL),('KZ76','9','其他',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ77','1','因公出国（境）','因公'),('KZ77','2','探亲、旅游','探亲旅游'),('KZ77','3','留学、进修','留学'),
('KZ77','4','劳务输出','劳务'),('KZ77','5','定居',NULL),('KZ77','9','其他',NULL);

-- Return from abroad; 1 (returned) opens the return date and the resumption.
INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ78','1','已回国（境）','已回国'),('KZ78','2','未回国（境）','未回国');

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ79','1','已恢复组织生活','已恢复'),('KZ79','2','未恢复组织生活','未恢复'),('KZ79','3','不予恢复组织生活','不予恢复');

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ80','1','农村老党员',NULL),('KZ80','2','城镇老党员',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ81','1','因病致困',NULL),('KZ81','2','因残致困',NULL),('KZ81','3','因灾致困',NULL),
('KZ81','4','失业下岗',NULL),('KZ81','5','收入低微',NULL),('KZ81','9','其他',NULL);

INSERT INTO CODE_SEED (TNAME, CODE, NAME, ABR2) VALUES
('KZ82','1','选任',NULL),('KZ82','2','委任',NULL),('KZ82','3','聘任',NULL),('KZ82','4','考任',NULL);

-- Make every code table: the real table, its layout items and its codes.
DO $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT o.NAME FROM OS_TABLE o JOIN OS_BUSINESS b ON b.BUSINESSTYPE = o.BUSINESSTYPE
            WHERE b.ISCODEGROUP = 1 ORDER BY o.NAME
  LOOP
    EXECUTE format('CREATE TABLE %I (
        CODE           varchar(8) NOT NULL PRIMARY KEY,
        CODE_NAME      varchar(80),
        CODE_ABR1      varchar(60),
        CODE_ABR2      varchar(60),
        CODE_LEVEL     double precision,
        CODE_LEAF      varchar(1),
        SUP_CODE       varchar(8),
        ININO          double precision,
        CODE_ASSIST    varchar(10),
        INVALID        varchar(2),
        CODE_ANAME     varchar(100),
        CODE_BSPELLING varchar(50),
        CODE_SPELLING  varchar(100),
        START_DATE     varchar(8),
        STOP_DATE      varchar(8))', lower(t.NAME));

    IF t.NAME <> 'GB10301' THEN
      INSERT INTO OS_FIELD (TABLENAME, FIELDNAME, CAPTION, FIELDSIZE, FIELDTYPE, ISKEY, NOTUSEDBYADMIN, ISNULLABLE,
                            ISSTATREQUIRED, ISSYSTEMMANAGED, OWNERTYPE, REMARKS, ORDERNUM)
      SELECT t.NAME, FIELDNAME, CAPTION, FIELDSIZE, FIELDTYPE, ISKEY, NOTUSEDBYADMIN, ISNULLABLE,
             ISSTATREQUIRED, ISSYSTEMMANAGED, OWNERTYPE, REMARKS, ORDERNUM
        FROM OS_FIELD WHERE TABLENAME = 'GB10301';
    END IF;

    EXECUTE format($q$
      WITH RECURSIVE seed AS (
        SELECT s.CODE, s.NAME, s.ABR2, s.SEQ,
               COALESCE(s.SUP, (SELECT p.CODE FROM CODE_SEED p
                                 WHERE p.TNAME = s.TNAME AND p.CODE <> s.CODE AND left(s.CODE, length(p.CODE)) = p.CODE
                                 ORDER BY length(p.CODE) DESC LIMIT 1), '') AS SUP
          FROM CODE_SEED s WHERE s.TNAME = %L),
      tree AS (
        SELECT CODE, SUP, 1 AS LVL FROM seed WHERE SUP = ''
        UNION ALL
        SELECT c.CODE, c.SUP, tree.LVL + 1 FROM seed c JOIN tree ON c.SUP = tree.CODE)
      INSERT INTO %I (CODE, CODE_NAME, CODE_ABR1, CODE_ABR2, CODE_LEVEL, CODE_LEAF, SUP_CODE, ININO, INVALID, CODE_SPELLING)
      SELECT s.CODE, s.NAME, s.NAME, COALESCE(s.ABR2, s.NAME), tree.LVL,
             CASE WHEN EXISTS (SELECT 1 FROM seed c WHERE c.SUP = s.CODE) THEN '0' ELSE '1' END,
             s.SUP, row_number() OVER (ORDER BY s.SEQ), '1',
             COALESCE((SELECT string_agg(left(h.HZPY, 1), '' ORDER BY ch.n)
                         FROM regexp_split_to_table(s.NAME, '') WITH ORDINALITY AS ch(c, n)
                         JOIN T_DICT_HZ h ON h.HZ = ch.c), '')
        FROM seed s JOIN tree ON tree.CODE = s.CODE$q$, t.NAME, lower(t.NAME));
  END LOOP;

  -- Every listed code must have landed: a code under a parent that is not
  -- listed, or listed for an undeclared table, would be lost silently.
  FOR t IN SELECT TNAME, count(*) AS N FROM CODE_SEED GROUP BY TNAME LOOP
    IF NOT EXISTS (SELECT 1 FROM OS_TABLE WHERE NAME = t.TNAME) THEN
      RAISE EXCEPTION 'codes listed for the undeclared code table %', t.TNAME;
    END IF;
    EXECUTE format('SELECT count(*) FROM %I', lower(t.TNAME)) INTO STRICT t.N;
    IF t.N <> (SELECT count(*) FROM CODE_SEED WHERE TNAME = t.TNAME) THEN
      RAISE EXCEPTION 'code table % lost codes whose parent is not listed', t.TNAME;
    END IF;
  END LOOP;
END $$;
