-- The standard information sets: their metadata (sets, items, links, code
-- tables of coded items) and, made from that metadata, the real tables.
--
-- Organization sets (business D) are keyed by the organization code D0107,
-- person sets (A and C) by the person key A0000; B01 is the unit set keyed by
-- B0111. Single-record sets have their key as primary key; multi-record sets
-- carry a hidden row identity ROW_ID (not an item, never exchanged) and an
-- index on their key. Date items hold date texts ("yyyyMMdd", "yyyyMM",
-- "<无>"), so they are stored as varchar(8) like every text item.

INSERT INTO OS_TABLE (NAME, CAPTION, REMARKS, OWNERTYPE, ISMAINTABLE, BUSINESSTYPE, ORDERNUM, ISSINGLERECORD) VALUES
('D01', '基本情况',       '党组织的登记信息',           'otHQB', 1, 'D', 1, 1),
('D05', '党组织奖惩信息', '',                           'otHQB', 0, 'D', 2, 0),
('D16', '所在单位信息',   '党组织所在的单位',           'otHQB', 0, 'D', 3, 0),
('D30', '领导班子成员',   '',                           'otHQB', 0, 'D', 4, 0),
('A01', '基本信息',       '人员的基本信息',             'otHQB', 1, 'A', 1, 1),
('A02', '职务信息',       '',                           'otHQB', 0, 'A', 2, 0),
('A06', '专业技术职务',   '',                           'otHQB', 0, 'A', 3, 0),
('A08', '学历学位',       '',                           'otHQB', 0, 'A', 4, 0),
('A14', '奖惩信息',       '',                           'otHQB', 0, 'A', 5, 0),
('A98', '工作岗位',       '',                           'otHQB', 0, 'A', 6, 0),
('B01', '单位',           '单位库，供代码选择',         'otHQB', 1, 'B', 1, 1),
('C01', '申请入党',       '',                           'otHQB', 0, 'C', 1, 1),
('C02', '党籍信息',       '',                           'otHQB', 0, 'C', 2, 1),
('C03', '组织关系信息',   '',                           'otHQB', 0, 'C', 3, 1),
('C06', '民主评议',       '',                           'otHQB', 0, 'C', 4, 0),
('C09', '流动党员',       '',                           'otHQB', 0, 'C', 5, 1),
('C12', '出国出境',       '',                           'otHQB', 0, 'C', 6, 1),
('C62', '困难党员',       '',                           'otHQB', 0, 'C', 7, 1);

-- Items in the order they are listed. TYPE: K key, S text, D date text,
-- I integer, N decimal; LOOKUP: the code table, or D01 / A01 / B01 for items
-- holding an organization, person or unit code; SYS: maintained by the system.
CREATE TEMP TABLE ITEM_SEED (
  SEQ     serial,
  T       varchar(30) NOT NULL,
  F       varchar(30) NOT NULL,
  CAPTION varchar(100) NOT NULL,
  TYPE    char(1) NOT NULL,
  SIZE    integer NOT NULL,
  LOOKUP  varchar(30),
  SYS     integer NOT NULL DEFAULT 0
) ON COMMIT DROP;

INSERT INTO ITEM_SEED (T, F, CAPTION, TYPE, SIZE, LOOKUP, SYS) VALUES
('D01','D0107','党组织代码','K',70,NULL,0),
('D01','D0101','党组织名称','S',100,NULL,0),
('D01','D0127','上级党组织代码','S',70,'D01',0),
('D01','D0121','组织类别','S',8,'KZ61',0),
('D01','D0123','党组织属地关系','S',8,'KZ62',0),
('D01','D0144','批准建立党组织日期','D',8,NULL,0),
('D01','D0174','选举方式','S',8,'KZ63',0),
('D01','D0171','领导班子当选日期','D',8,NULL,0),
('D01','D0177','本届届满日期','D',8,NULL,0),
('D01','D0178','选举应到会人数','I',0,NULL,0),
('D01','D0179','选举实到会人数','I',0,NULL,0),
('D01','D0181','开展评议日期','D',8,NULL,0),
('D01','D0184','结束评议日期','D',8,NULL,0),
('D01','D0191','通讯地址','S',100,NULL,0),
('D01','D0192','邮政编码','S',6,NULL,0),
('D01','D0193','联系电话','S',30,NULL,0),
('D01','D0194','传真号码','S',30,NULL,0),
('D01','SORTID','排序号','I',0,NULL,1),

('D05','D0107','党组织代码','K',70,'D01',0),
('D05','D0501','奖惩名称','S',8,'KZ64',0),
('D05','D0507','奖惩日期','D',8,NULL,0),

('D16','D0107','党组织代码','K',70,'D01',0),
('D16','D1601A','单位名称','S',100,NULL,0),
('D16','D1624','单位隶属关系','S',8,'GB12404',0),
('D16','D1631','单位性质类别','S',8,'ZB04',0),
('D16','D1634','单位所属行业','S',8,'GB4754',0),
('D16','D1660','经济类型','S',8,'KZ04',0),
('D16','D1664','企业类型','S',8,'KZ56',0),
('D16','D1661','企业规模','S',8,'KZ17',0),
('D16','D1699','法人单位标识','S',8,'KZ40',0),
('D16','D1671','单位建立党的基层组织情况','S',8,'KZ34',0),
('D16','D1674','政府部门建立党组织情况','S',8,'KZ21',0),
('D16','D1677','城市街道、社区、镇、乡、村标识','S',8,'KZ22',0),
('D16','D1681','中介组织类型','S',8,'KZ18',0),
('D16','D1689','建立党员服务机构标识','S',8,'KZ40',0),
('D16','D1691','在岗职工数','I',0,NULL,0),
('D16','D1692','35岁以下在岗职工数','I',0,NULL,0),
('D16','D1694','在岗职工工人数','I',0,NULL,0),
('D16','D1697','在岗专业技术人员数','I',0,NULL,0),
('D16','SORTID','排序号','I',0,NULL,1),

('D30','D0107','党组织代码','K',70,'D01',0),
('D30','D3001','人员标识','S',50,'A01',0),
('D30','D3004','姓名','S',50,NULL,0),
('D30','D3007','职务','S',8,'KZ27',0),
('D30','D3011','任职方式','S',8,'KZ82',0),
('D30','D3014','职务级别','S',8,'ZB09',0),
('D30','D3017','批准任职日期','D',8,NULL,0),
('D30','D3021','批准免职日期','D',8,NULL,0),
('D30','SORTID','排序号','I',0,NULL,1),

('A01','A0000','人员标识','K',50,NULL,0),
('A01','A0101','姓名','S',50,NULL,0),
('A01','AKKY','姓名简拼','S',50,NULL,1),
('A01','A0104','性别','S',8,'KZ55',0),
('A01','A0107A','出生日期','D',8,NULL,0),
('A01','A0107','出生日期（补全）','D',8,NULL,1),
('A01','A0111','籍贯','S',8,'ZB01_1',0),
('A01','A0117','民族','S',8,'GB3304',0),
('A01','A0121','家庭住址','S',100,NULL,0),
('A01','A0124','联系电话','S',30,NULL,0),
('A01','A0134','参加工作日期','D',8,NULL,0),
('A01','A0141','其他党团','S',8,'GB4762',0),
('A01','A0144','其他党团开始日期','D',8,NULL,0),
('A01','A0159','人员类别','S',8,'KZ15',0),
('A01','A0160','所在党组织','S',70,'D01',0),
('A01','A0162','组织关系所在单位','S',100,NULL,0),
('A01','A0181','户口所在派出所','S',100,NULL,0),
('A01','A0184','居民身份证号','S',18,NULL,0),
('A01','A0193','月交纳党费金额(元)','N',0,NULL,0),
('A01','SORTID','排序号','I',0,NULL,1),

('A02','A0000','人员标识','K',50,NULL,0),
('A02','A0201','任职单位所属党组织','S',70,'D01',0),
('A02','A0203','任职党组织','S',70,'D01',0),
('A02','A0215','职务名称','S',8,'KZ27',0),
('A02','A0217','任职方式','S',8,'KZ82',0),
('A02','A0221','职务级别','S',8,'ZB09',0),
('A02','A0243','批准任职日期','D',8,NULL,0),
('A02','A0265','批准免职日期','D',8,NULL,0),

('A06','A0000','人员标识','K',50,NULL,0),
('A06','A0601','专业技术资格','S',8,'KZ65',0),
('A06','A0604','获得资格日期','D',8,NULL,0),
('A06','A0624','专业技术职务','S',8,'KZ66',0),
('A06','A0631','聘任起始日期','D',8,NULL,0),
('A06','A0634','聘任终止日期','D',8,NULL,0),

('A08','A0000','人员标识','K',50,NULL,0),
('A08','A0801','学历','S',8,'KZ67',0),
('A08','A0804','入学日期','D',8,NULL,0),
('A08','A0807','毕业(授予)日期','D',8,NULL,0),
('A08','A0837','教育类别','S',8,'KZ68',0),
('A08','A0851','学位','S',8,'KZ69',0),
('A08','A0854','学位授予日期','D',8,NULL,0),

('A14','A0000','人员标识','K',50,NULL,0),
('A14','A1404','奖惩名称','S',8,'KZ70',0),
('A14','A1407A','奖惩批准日期','D',8,NULL,0),
('A14','A1407','奖惩批准日期（补全）','D',8,NULL,1),
('A14','A1411A','批准机关','S',100,NULL,0),
('A14','A1414','批准机关级别','S',8,'KZ53',0),
('A14','A1417','奖惩原因','S',8,'KZ43',0),
('A14','A1424','奖惩撤销日期','D',8,NULL,0),

('A98','A0000','人员标识','K',50,NULL,0),
('A98','A9801','工作岗位开始日期','D',8,NULL,0),
('A98','A9804','工作岗位截止日期','D',8,NULL,0),
('A98','A9811','工作岗位','S',8,'KZ42',0),
('A98','A9814','工作岗位说明','S',100,NULL,0),
('A98','A9821','新社会阶层人员','S',8,'KZ19',0),
('A98','A9831','一线情况','S',8,'KZ08',0),

('B01','B0111','单位代码','K',70,NULL,0),
('B01','B0101A','单位名称','S',100,NULL,0),
('B01','B0144','上级单位代码','S',70,'B01',0),
('B01','SORTID','排序号','I',0,NULL,1),

('C01','A0000','人员标识','K',50,NULL,0),
('C01','C0101','申请入党日期','D',8,NULL,0),
('C01','C0104','申请时所在党组织','S',70,'D01',0),
('C01','C0177','列为入党积极分子日期','D',8,NULL,0),
('C01','C0181','列为发展对象日期','D',8,NULL,0),
('C01','C0121','组织培养培训备注','S',200,NULL,0),
('C01','C0122','培养联系人','S',50,NULL,0),
('C01','C0123','最近培训日期','D',8,NULL,0),
('C01','C0124','最近培训结果','S',8,'KZ71',0),
('C01','C0184','支部大会通过日期','D',8,NULL,0),
('C01','C0187','上级党组织批准日期','D',8,NULL,0),

('C02','A0000','人员标识','K',50,NULL,0),
('C02','C0201A','加入Corvane组织日期','D',8,NULL,0),
('C02','C0201','加入Corvane组织日期（补全）','D',8,NULL,1),
('C02','C0211','加入Corvane组织类型','S',8,'ZB60',0),
('C02','C0217','转正日期','D',8,NULL,0),
('C02','C0218','转正情况','S',8,'KZ73',0),
('C02','C0221A','离开Corvane组织日期','D',8,NULL,0),
('C02','C0221','离开Corvane组织日期（补全）','D',8,NULL,1),
('C02','C0227','出党原因','S',8,'KZ43',0),
('C02','C0231','离开Corvane类型','S',8,'KZ72',0),
('C02','C0247','恢复党籍日期','D',8,NULL,0),
('C02','C0257','入党时所在党组织','S',70,'D01',0),

('C03','A0000','人员标识','K',50,NULL,0),
('C03','C0301','所在党支部','S',70,'D01',0),
('C03','C0304','进入党支部日期','D',8,NULL,0),
('C03','C0307','进入党支部类型','S',8,'ZB60',0),
('C03','C0317','转离党支部日期','D',8,NULL,0),
('C03','C0321','转离党支部类型','S',8,'ZB60',0),
('C03','C0323','转离时所在党组织','S',70,'D01',0),
('C03','C0327','转往新单位党组织名称','S',100,NULL,0),

('C06','A0000','人员标识','K',50,NULL,0),
('C06','C0601','开展评议日期','D',8,NULL,0),
('C06','C0602','结束评议日期','D',8,NULL,0),
('C06','C0603','评议结果','S',8,'KZ14',0),
('C06','C0604','评议奖惩情况','S',8,'KZ10',0),
('C06','C0607','评议奖惩原因','S',8,'KZ43',0),

('C09','A0000','人员标识','K',50,NULL,0),
('C09','C0903','流出(入)地(单位)','S',100,NULL,0),
('C09','C0904','流出(入)日期','D',8,NULL,0),
('C09','C0921','流动类型','S',8,'KZ75',0),
('C09','C0931','流动原因','S',8,'KZ76',0),
('C09','C0911','流出党员联系人','S',50,NULL,0),
('C09','C0912','党员联系人联系方式','S',50,NULL,0),
('C09','C0914','党支部联系人','S',50,NULL,0),
('C09','C0915','党支部联系人联系方式','S',50,NULL,0),
('C09','C0917','流动党员与党组织联系情况','S',8,'KZ74',0),
('C09','C0941','活动证号码','S',30,NULL,0),

('C12','A0000','人员标识','K',50,NULL,0),
('C12','C1201','前往国家（地区）','S',8,'GB2659',0),
('C12','C1214','出国(境)原因','S',8,'KZ77',0),
('C12','C1237','出国(境)日期','D',8,NULL,0),
('C12','C1251','出国党员与组织联系情况','S',8,'KZ74',0),
('C12','C1254','回国情况','S',8,'KZ78',0),
('C12','C1255','回国日期','D',8,NULL,0),
('C12','C1257','恢复组织生活情况','S',8,'KZ79',0),

('C62','A0000','人员标识','K',50,NULL,0),
('C62','C6206','建国前入党没有工作老党员','S',8,'KZ80',0),
('C62','C6210','是否享受优抚对象抚恤补助','S',8,'KZ40',0),
('C62','C6211','健康状况','S',8,'GB2261_3',0),
('C62','C6212','生活困难类型','S',8,'KZ81',0),
('C62','C6213','是否享受城镇最低生活保障费','S',8,'KZ40',0),
('C62','C6215','生活困难补充情况','S',200,NULL,0);

INSERT INTO OS_FIELD (TABLENAME, FIELDNAME, CAPTION, FIELDSIZE, FIELDTYPE, ISKEY, ISNULLABLE, ISSYSTEMMANAGED, ORDERNUM)
SELECT T, F, CAPTION,
       CASE WHEN TYPE IN ('I', 'N') THEN 0 ELSE SIZE END,
       CASE TYPE WHEN 'D' THEN 'dbftDate' WHEN 'I' THEN 'dbftInt' WHEN 'N' THEN 'dbftDouble' ELSE 'dbftString' END,
       CASE WHEN TYPE = 'K' THEN 1 ELSE 0 END,
       CASE WHEN TYPE = 'K' THEN 0 ELSE 1 END,
       CASE WHEN TYPE = 'K' OR SYS = 1 THEN 1 ELSE 0 END,
       row_number() OVER (PARTITION BY T ORDER BY SEQ)
  FROM ITEM_SEED;

-- Coded items: code tables show CODE_ABR2; the organization, person and unit
-- sets show their name and, for organizations and units, know their parent.
INSERT INTO OS_LOOKUP (SOURCETABLE, SOURCEFIELD, FROMTABLE, FROMFIELD, DISPLAYFIELD, PARENTFIELDNAME)
SELECT T, F, LOOKUP,
       CASE LOOKUP WHEN 'D01' THEN 'D0107' WHEN 'A01' THEN 'A0000' WHEN 'B01' THEN 'B0111' ELSE 'CODE' END,
       CASE LOOKUP WHEN 'D01' THEN 'D0101' WHEN 'A01' THEN 'A0101' WHEN 'B01' THEN 'B0101A' ELSE 'CODE_ABR2' END,
       CASE LOOKUP WHEN 'D01' THEN 'D0127' WHEN 'B01' THEN 'B0144' ELSE '' END
  FROM ITEM_SEED WHERE LOOKUP IS NOT NULL;

-- Every sub-set joins its main set on the key; a person joins the
-- organization that holds him.
INSERT INTO OS_TABLELINK (FROMTABLE, FROMFIELD, TOTABLE, TOFIELD, LINKTYPE, ORDERNUM)
SELECT m.NAME, k.FIELDNAME, s.NAME, k.FIELDNAME, 'ltLeftJoin', 0
  FROM OS_TABLE s
  JOIN OS_TABLE m ON m.ISMAINTABLE = 1 AND m.BUSINESSTYPE = CASE s.BUSINESSTYPE WHEN 'C' THEN 'A' ELSE s.BUSINESSTYPE END
  JOIN OS_FIELD k ON k.TABLENAME = s.NAME AND k.ISKEY = 1
 WHERE s.ISMAINTABLE = 0 AND s.BUSINESSTYPE IN ('A', 'C', 'D');
INSERT INTO OS_TABLELINK (FROMTABLE, FROMFIELD, TOTABLE, TOFIELD, LINKTYPE, ORDERNUM, REMARKS) VALUES
('A01', 'A0160', 'D01', 'D0107', 'ltLeftJoin', 0, '人员所在党组织');

-- The real tables, made from the items just described.
DO $$
DECLARE
  s record;
  cols text;
  keycol text;
BEGIN
  FOR s IN SELECT NAME, ISSINGLERECORD FROM OS_TABLE WHERE BUSINESSTYPE IN ('A', 'B', 'C', 'D') ORDER BY NAME LOOP
    SELECT string_agg(format('%I %s%s', lower(FIELDNAME),
                             CASE FIELDTYPE WHEN 'dbftInt' THEN 'integer'
                                            WHEN 'dbftDouble' THEN 'numeric(12,2)'
                                            ELSE format('varchar(%s)', FIELDSIZE) END,
                             CASE WHEN ISKEY = 1 THEN ' NOT NULL' ELSE '' END), ', ' ORDER BY ORDERNUM),
           max(CASE WHEN ISKEY = 1 THEN lower(FIELDNAME) END)
      INTO cols, keycol
      FROM OS_FIELD WHERE TABLENAME = s.NAME;
    IF s.ISSINGLERECORD = 1 THEN
      EXECUTE format('CREATE TABLE %I (%s, PRIMARY KEY (%I))', lower(s.NAME), cols, keycol);
    ELSE
      EXECUTE format('CREATE TABLE %I (%s, row_id bigserial PRIMARY KEY)', lower(s.NAME), cols);
      EXECUTE format('CREATE INDEX %I ON %I (%I)', lower(s.NAME) || '_' || keycol, lower(s.NAME), keycol);
    END IF;
  END LOOP;
END $$;

CREATE INDEX A01_A0160 ON A01 (A0160);
CREATE INDEX D01_D0127 ON D01 (D0127);
CREATE INDEX B01_B0144 ON B01 (B0144);
